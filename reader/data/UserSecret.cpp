/*
 * Finds the secret file in a folder, makes it if there is none, and returns its bytes. A new
 * secret goes from the kernel's random source into a temporary file and gets its final name only
 * once complete. Whether it was just made, made by another process or there before, the result is
 * read back from the file, so all callers go through the same size check.
 */
#include "reader/data/UserSecret.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QByteArray fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

// Reads errno, so it has to run before another system call can change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// getrandom may be interrupted or give fewer bytes than asked: after 20 of 32, the next call asks
// for 12 at offset 20.
bool randomBytes(unsigned char *buffer, size_t size)
{
    size_t filled = 0;
    while (filled < size)
    {
        const ssize_t got = ::getrandom(buffer + filled, size - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int descriptor, const unsigned char *bytes, size_t size)
{
    size_t written = 0;
    while (written < size)
    {
        const ssize_t done = ::write(descriptor, bytes + written, size - written);
        if (done < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, so the loop cannot turn without progress.
        if (done <= 0)
            return false;
        written += static_cast<size_t>(done);
    }
    return true;
}

// The caller stops only at Failed; after AlreadyThere it reads the other process's secret.
enum class Made
{
    New,
    AlreadyThere,
    Failed
};

// The new secret is written completely beside the target and then linked to the target's name, which
// fails when another process made one first: two readers never end up with different secrets.
Made makeSecret(const QByteArray &target, QString *error)
{
    unsigned char secret[kUserSecretSize];
    if (!randomBytes(secret, sizeof secret))
    {
        fail(error, QStringLiteral("no random bytes: ") + systemError());
        return Made::Failed;
    }
    // mkostemp replaces the X's in place. The file lies in the target's folder because a hard link
    // cannot cross file systems.
    QByteArray temporary = target + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        fail(error, QStringLiteral("cannot create the secret: ") + systemError());
        return Made::Failed;
    }
    // The mode is set before any secret byte is written, and fsync comes before the link, so the
    // final name is not given to unsaved content. The chain stops at the first failure, which
    // leaves that step's errno.
    bool written = ::fchmod(descriptor, S_IRUSR | S_IWUSR) == 0 && writeAll(descriptor, secret, sizeof secret) &&
                   ::fsync(descriptor) == 0;
    QString reason = written ? QString() : systemError();
    ::close(descriptor);
    Made made = Made::Failed;
    if (written)
    {
        // link refuses an existing name, where rename would replace the secret another process
        // already uses.
        if (::link(temporary.constData(), target.constData()) == 0)
            made = Made::New;
        else if (errno == EEXIST)
            made = Made::AlreadyThere;
        else
            reason = systemError();
    }
    ::unlink(temporary.constData());
    if (made == Made::Failed)
        fail(error, QStringLiteral("cannot store the secret: ") + reason);
    return made;
}

QByteArray readSecret(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Asks for one byte more than needed: a longer file yields 33 bytes and is refused instead of
    // being cut to 32.
    const QByteArray secret = file.read(kUserSecretSize + 1);
    if (secret.size() != kUserSecretSize)
        return fail(error, QStringLiteral("%1 does not hold a secret of %2 bytes").arg(path).arg(kUserSecretSize));
    return secret;
}

} // namespace

QByteArray readOrCreateUserSecret(const QString &folder, QString *error)
{
    if (folder.isEmpty())
        return fail(error, QStringLiteral("no folder for the secret"));
    const QString path = QDir(folder).filePath(QString::fromLatin1(kUserSecretFileName));
    struct stat status = {};
    // lstat does not follow a symbolic link, so a link under this name is refused as not a plain
    // file.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
    {
        // Only a missing file leads to a new secret; after any other error one may exist that
        // cannot be reached.
        if (errno != ENOENT)
            return fail(error, QStringLiteral("cannot reach %1: %2").arg(path, systemError()));
        if (makeSecret(QFile::encodeName(path), error) == Made::Failed)
            return {};
    }
    else if (!S_ISREG(status.st_mode))
        return fail(error, QStringLiteral("%1 is not a plain file").arg(path));
    return readSecret(path, error);
}
