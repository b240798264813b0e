#include "reader/common/SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

QString SingleInstanceLock::privateFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    // Without a runtime folder: one of the user's own in the shared temporary folder, refused when
    // somebody else made it first.
    const QString folder = QDir::tempPath() + QString("/Orlisk-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat status
    {
    };
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0)
        return {};
    return folder;
}

QString SingleInstanceLock::lockPath()
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + "/Orlisk-instance.lock";
}

bool SingleInstanceLock::tryAcquire()
{
    if (isHeld())
        return true;
    if (lockPath().isEmpty())
        return false;
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Staleness is decided by the owner's process being gone, never by the lock's age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);
    return true;
}

bool SingleInstanceLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

void SingleInstanceLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

qint64 SingleInstanceLock::liveOwner()
{
    const QString path = lockPath();
    if (path.isEmpty())
        return 0;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return 0;
    // This process's own lock: probing it would open and close the file here, which drops the
    // process's record locks on it.
    if (pid == static_cast<qint64>(::getpid()))
        return pid;
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return 0;
    // QLockFile's owner keeps an exclusive flock on the file; a shared one is refused while it lives.
    const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(file);
    return held ? pid : 0;
}

bool SingleInstanceLock::heldByAnotherProcess()
{
    const qint64 owner = liveOwner();
    return owner != 0 && owner != static_cast<qint64>(::getpid());
}
