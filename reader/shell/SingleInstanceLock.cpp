/*
 * Keeps a second copy of the program from running by holding a QLockFile at a fixed path, and
 * tells who owns that lock. An instance holds the lock from a successful tryAcquire until release
 * or destruction, while the static queries read the file without taking it.
 */
#include "reader/shell/SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

QString SingleInstanceLock::lockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + "/Orlisk-instance.lock";
}

bool SingleInstanceLock::tryAcquire()
{
    if (isHeld())
        return true;
    auto lock = std::make_unique<QLockFile>(lockPath());
    // Staleness is decided by the owner's process being gone, never by the lock's age.
    lock->setStaleLockTime(0);
    // A timeout of 0 makes the attempt return at once instead of waiting for the owner.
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
    // This object is never locked, so destroying it leaves the owner's lock file in place.
    QLockFile lock(lockPath());
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return 0;
    // Only asks whether the process exists; EPERM means it exists under another account.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
        return pid;
    return 0;
}

bool SingleInstanceLock::heldByAnotherProcess()
{
    const qint64 owner = liveOwner();
    // The lock may be held by this very process, which does not count as another.
    return owner != 0 && owner != static_cast<qint64>(::getpid());
}
