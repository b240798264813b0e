/*
 * Saves the bytes of an unreadable document beside the original before they can be overwritten.
 * keepDamagedCopy reads the file, asks alreadyKept whether the same bytes were saved before, picks
 * an unused name and writes through writeFileAtomically. Both outcomes of the write are reported
 * to the log.
 */
#include "reader/data/DamagedFile.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/DataFileLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool alreadyKept(const QFileInfo &original, const QByteArray &bytes)
{
    const QDir folder = original.absoluteDir();
    const QStringList copies =
        folder.entryList({original.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden);
    for (const QString &copy : copies)
    {
        // The sizes are compared first, so a copy is read only when it could be equal.
        if (QFileInfo(folder.filePath(copy)).size() == bytes.size() && readAll(folder.filePath(copy)) == bytes)
            return true;
    }
    return false;
}

QString freeCopyName(const QString &path)
{
    const QString base =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    // A second copy within the same second gets the suffix "-2", the next one "-3".
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + QLatin1Char('-') + QString::number(number);
    return name;
}

} // namespace

QString keepDamagedCopy(const QString &path)
{
    const QFileInfo original(path);
    if (!original.isFile() || original.size() == 0)
        return {};
    const QByteArray bytes = readAll(path);
    // Empty bytes from a file with a size mean that it could not be read.
    if (bytes.isEmpty() || alreadyKept(original, bytes))
        return {};
    const QString copy = freeCopyName(original.absoluteFilePath());
    QString error;
    // The copy must not be more open than the original: mode 0600 gives an owner-only copy, 0640
    // does not.
    const bool ownerOnly = !(original.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    if (!writeFileAtomically(copy, bytes, ownerOnly, &error))
    {
        reportDataFileFault(QStringLiteral("%1 does not parse and no copy of it could be kept: %2").arg(path, error));
        return {};
    }
    reportDataFileFault(QStringLiteral("%1 does not parse; a copy was kept as %2").arg(path, copy));
    return copy;
}
