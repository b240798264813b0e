/*
 * Locates, checks and guards the shared memory through which one process hands a book request to
 * another, and converts requests to and from its bytes. The segment key and the lock file both
 * come from nativeKey(), so without a private folder useKey() returns false and a Lock stays
 * unlocked. Callers have to ask isLocked(), as the constructor reports failure in no other way.
 */
#include "reader/net/HandoffSegment.h"

#include "reader/common/SingleInstanceLock.h"

#include <QFile>
#include <QSharedMemory>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace HandoffSegment
{

QString nativeKey()
{
    const QString folder = SingleInstanceLock::privateFolder();
    return folder.isEmpty() ? QString() : folder + "/Orlisk-handoff";
}

bool useKey(QSharedMemory &segment)
{
    const QString key = nativeKey();
    if (key.isEmpty())
        return false;
    segment.setNativeKey(key);
    return true;
}

bool belongsToThisUser(const QString &key)
{
    // The key Qt derives from a native key on this system (System V segments).
    const key_t systemKey = ::ftok(QFile::encodeName(key).constData(), 'Q');
    if (systemKey == -1)
        return false;
    // Size 0 without IPC_CREAT only looks up an existing segment and never makes one.
    const int id = ::shmget(systemKey, 0, 0);
    struct shmid_ds status
    {
    };
    if (id == -1 || ::shmctl(id, IPC_STAT, &status) != 0)
        return false;
    // An owner can be changed after creation, so the creator is compared too. Mode 0600 passes;
    // 0640 fails, since 0640 & 077 is 040.
    return status.shm_perm.uid == ::getuid() && status.shm_perm.cuid == ::getuid() && (status.shm_perm.mode & 077) == 0;
}

Lock::Lock()
{
    const QString key = nativeKey();
    if (key.isEmpty())
        return;
    const int file =
        ::open(QFile::encodeName(key + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return;
    int result = 0;
    // A signal can interrupt the wait for the lock, which is then taken up again.
    while ((result = ::flock(file, LOCK_EX)) != 0 && errno == EINTR)
    {
    }
    if (result != 0)
    {
        ::close(file);
        return;
    }
    m_file = file;
}

Lock::~Lock()
{
    // Closing the descriptor releases the lock; the lock file stays.
    if (m_file >= 0)
        ::close(m_file);
}

QByteArray encode(const QByteArray &request)
{
    QByteArray entry(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(request.size()), entry.data());
    return entry + request;
}

QByteArray decode(const char *segment, int size)
{
    if (segment == nullptr || size < 4)
        return {};
    const quint32 length = qFromBigEndian<quint32>(segment);
    // A taken entry fails here: "clos" read as a length is 0x636C6F73, far above the 1020 that a
    // 1024-byte segment allows.
    if (length == 0xFFFFFFFFu || length > static_cast<quint32>(size - 4))
        return {};
    return QByteArray(segment + 4, static_cast<int>(length));
}

bool isRequest(const QByteArray &request)
{
    if (!request.startsWith("bookid"))
        return false;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
    // refused as control characters.
    for (const char c : request)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

QByteArray requestOf(const QByteArray &argument)
{
    const int start = argument.indexOf("bookid");
    return start < 0 ? QByteArray() : argument.mid(start);
}

} // namespace HandoffSegment
