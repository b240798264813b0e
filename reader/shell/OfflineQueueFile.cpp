/*
 * Adds entries to one kind's array in the queue file by reading the whole JSON object, changing it
 * in memory and writing it back in one piece.
 */
#include "reader/shell/OfflineQueueFile.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/Json.h"

#include <QFile>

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
    // A kind not yet in the file starts from an empty list. If it holds [1], the list value [2, 3]
    // makes it [1, 2, 3], while the single value 2 makes it [1, 2].
    QVariantList entries = queue.value(kind).toList();
    if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList)
        entries.append(value.toList());
    else
        entries.append(value);
    queue.insert(kind, entries);
    // The entries carry the session: the file is the user's alone.
    return writeFileAtomically(queueFile, serializeJson(queue), true);
}
