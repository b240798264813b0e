#include "reader/shell/OfflineQueueFile.h"

#include "reader/data/Json.h"

#include <QFile>
#include <QSaveFile>

bool appendOfflineEntry(const QString &queueFile, const QString &kind, const QVariant &value)
{
    QVariantMap queue;
    QFile existing(queueFile);
    if (existing.open(QIODevice::ReadOnly))
    {
        const QByteArray bytes = existing.readAll();
        existing.close();
        const QVariant parsed = parseJson(bytes);
        if (parsed.userType() == QMetaType::QVariantMap)
            queue = parsed.toMap();
        else if (!bytes.trimmed().isEmpty())
            QFile::copy(queueFile, queueFile + QLatin1String(".damaged"));
    }
    QVariantList entries = queue.value(kind).toList();
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList)
        entries.append(value.toList());
    else
        entries.append(value);
    queue.insert(kind, entries);
    QSaveFile file(queueFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(serializeJson(queue));
    return file.commit();
}
