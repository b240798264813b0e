/*
 * Collects the bytes in a QSaveFile's temporary file and lets commit rename it over the target.
 * The order is fixed: permissions, data, fsync, rename, then fsync of the folder. A failure
 * between opening and commit cancels the temporary file and returns through fail, which fills the
 * optional error text.
 */
#include "reader/data/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The rename itself is only durable once the folder's entry is on the disk.
void syncFolder(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    if (path.isEmpty())
        return fail(error, QStringLiteral("no file name"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    // Done while the temporary file is still empty, so the bytes are never on the disk with wider
    // permissions.
    if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
    {
        file.cancelWriting();
        return fail(error, QStringLiteral("cannot restrict the file to its owner"));
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
    {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (::fsync(file.handle()) != 0)
    {
        file.cancelWriting();
        return fail(error, QStringLiteral("cannot flush the file to the disk"));
    }
    if (!file.commit())
        return fail(error, file.errorString());
    // The new content is already in place, so a folder that cannot be synced does not turn success
    // into failure.
    syncFolder(path);
    return true;
}
