#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The reader's single-instance lock: a lock file in the user's runtime folder, held by the running reader
// for its whole life. Other programs (the hand-off program, the hand-off listener's segment recovery) only
// look at it. Needs nothing beyond QtCore, so the hand-off program builds it too.
class SingleInstanceLock
{
public:
    SingleInstanceLock();
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // The user's own runtime folder (mode 0700), home of the lock and of the hand-off segment's key;
    // empty when no such folder can be had.
    static QString privateFolder();
    static QString lockPath();
    // Takes the lock for this process; false when a live reader holds it. A lock left by a reader
    // that died is taken over.
    bool tryAcquire();
    bool isHeld() const;
    void release();

    // The process id of the live owner of the lock, or 0 when no live process holds it. The lock file's
    // process id alone proves nothing (it may have been reused by an unrelated process): the owner
    // holds the file locked for as long as it lives.
    static qint64 liveOwner();
    // A live process other than this one holds the lock.
    static bool heldByAnotherProcess();

private:
    std::unique_ptr<QLockFile> m_lock;
};
