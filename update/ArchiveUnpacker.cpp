/*
 * Reads a zip's directory twice: the first pass builds a list of entries and refuses the archive
 * on a bad name, a link or too many bytes, the second writes the files. The passes are tied
 * together by position, so the n-th list item describes the n-th entry the zip cursor reaches. A
 * failure travels up as false with a message in the caller's error string. Files written before a
 * later entry fails stay on disk and in the caller's list.
 */
#include "update/ArchiveUnpacker.h"

#include "update/SafeRelativePath.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

struct Entry
{
    QString name; // normalised
    bool folder = false;
    qint64 size = 0;
    QFile::Permissions permissions;
};

bool isLink(const QuaZipFileInfo64 &info)
{
    // The upper half of the external attributes holds the Unix mode when the archive was made on Unix.
    const quint32 mode = info.externalAttr >> 16;
    // The mask keeps the file type bits, and 0120000 is the symbolic link type. A mode of 0120777
    // gives 0120000 and is a link; 0100644 gives 0100000, a regular file.
    return (mode & 0170000) == 0120000;
}

bool listEntries(QuaZip &zip, QList<Entry> *entries, QString *error)
{
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile())
    {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
        {
            *error = QStringLiteral("升级压缩包已损坏");
            return false;
        }
        Entry entry;
        entry.name = SafeRelativePath::normalised(info.name);
        if (entry.name.isEmpty())
        {
            *error = QStringLiteral("升级压缩包中的文件名不安全：%1").arg(info.name);
            return false;
        }
        if (isLink(info))
        {
            *error = QStringLiteral("升级压缩包中含有链接：%1").arg(info.name);
            return false;
        }
        // The normalised name has lost its trailing separator, so the folder mark is read from the
        // raw name.
        entry.folder = info.name.endsWith('/') || info.name.endsWith('\\');
        entry.size = static_cast<qint64>(info.uncompressedSize);
        entry.permissions = info.getPermissions();
        total += entry.size;
        // A declared size beyond the signed range turns negative in the cast and is refused by the
        // first test. A total of exactly the limit still passes.
        if (entry.size < 0 || total > ArchiveUnpacker::kLargestUnpackedSize)
        {
            *error = QStringLiteral("升级压缩包解开后过大");
            return false;
        }
        entries->append(entry);
    }
    // The loop ends both after the last entry and on a read error; only the zip error tells the
    // two apart.
    if (zip.getZipError() != UNZ_OK)
    {
        *error = QStringLiteral("升级压缩包已损坏");
        return false;
    }
    return true;
}

bool extractCurrent(QuaZip &zip, const Entry &entry, const QString &target, QString *error)
{
    QuaZipFile source(&zip);
    QFile output(target);
    if (!source.open(QIODevice::ReadOnly))
    {
        *error = QStringLiteral("升级压缩包已损坏：%1").arg(entry.name);
        return false;
    }
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        *error = QStringLiteral("无法写入文件：%1").arg(target);
        return false;
    }
    qint64 written = 0;
    char buffer[64 * 1024];
    for (;;)
    {
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0)
            break;
        if (got == 0)
            break;
        written += got;
        // The limit was checked against declared sizes, so the real output is held to them here:
        // an entry that declares 10 bytes but yields 1000 stops before that block is written.
        if (written > entry.size || output.write(buffer, got) != got)
        {
            *error = QStringLiteral("无法解开文件：%1").arg(entry.name);
            return false;
        }
    }
    source.close();
    // A CRC mismatch shows only when the entry is closed.
    if (source.getZipError() != UNZ_OK || written != entry.size || !output.flush())
    {
        *error = QStringLiteral("升级压缩包已损坏：%1").arg(entry.name);
        return false;
    }
    // Only the owner's execute bit is taken from the archive, and it is spread to group and
    // others. The other stored bits are ignored, so an entry stored as read-only does not become a
    // read-only file.
    const QFile::Permissions owner = entry.permissions & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (owner & QFile::ExeOwner)
        output.setPermissions(output.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

} // namespace

namespace ArchiveUnpacker
{

bool unpack(const QString &archivePath, const QString &folder, QStringList *written, QString *error)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
    {
        *error = QStringLiteral("升级压缩包无法打开");
        return false;
    }
    QList<Entry> entries;
    if (!listEntries(zip, &entries, error))
        return false;
    QDir root(folder);
    int index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index)
    {
        // The index advances in the loop header, so it keeps step with the zip cursor even when a
        // folder entry continues early.
        const Entry &entry = entries.value(index);
        const QString target = root.filePath(entry.name);
        if (entry.folder)
        {
            if (!root.mkpath(entry.name))
            {
                *error = QStringLiteral("无法建立文件夹：%1").arg(target);
                return false;
            }
            continue;
        }
        // An archive may list a file without its folder, so the parent is made first: "a/b/c.txt"
        // needs "a/b", and "c.txt" gives ".".
        if (!root.mkpath(QFileInfo(entry.name).path()) || !extractCurrent(zip, entry, target, error))
        {
            // extractCurrent fills in its own message, mkpath gives none. This works only when the
            // caller passes in an empty error string.
            if (error->isEmpty())
                *error = QStringLiteral("无法建立文件夹：%1").arg(target);
            return false;
        }
        // When a name occurs twice, the later entry overwrites the file, so the list keeps the
        // name once, at its last position.
        written->removeAll(entry.name);
        written->append(entry.name);
    }
    return true;
}

} // namespace ArchiveUnpacker
