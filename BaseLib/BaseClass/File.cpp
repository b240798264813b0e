/*
 * Opens files through platform::File and turns errno values into CFileException causes. Open runs
 * in a fixed order: convert the path, open, take the sharing lock, empty the file, and only then
 * move the local file into m_file, so a failed Open leaves the object closed. The reading, writing
 * and sizing methods work on m_file directly. Where they record a failure they copy errno into
 * m_lastError, which a later successful call does not reset; only a successful Open sets it back
 * to 0.
 */
#include "BaseLib/BaseClass/File.h"

#include "BaseLib/BaseClass/FileSystemPath.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace
{

// A name without '/' lies in the working directory, which is taken to exist. "/data/a.txt" checks
// "/data"; "/a.txt" has its slash at 0, where substr would give an empty name, so "/" is used
// instead.
bool ParentFolderExists(const std::string &systemPath)
{
    const size_t slash = systemPath.rfind('/');
    if (slash == std::string::npos)
        return true;
    const std::string parent = slash == 0 ? std::string("/") : systemPath.substr(0, slash);
    struct stat status;
    return ::stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int CauseOf(int error, const std::string &systemPath)
{
    switch (error)
    {
    case ENOENT:
        // ENOENT is reported both for a missing file and for a missing folder on the way to it;
        // looking at the parent tells the two apart.
        return ParentFolderExists(systemPath) ? CFileException::fileNotFound : CFileException::badPath;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return CFileException::accessDenied;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
        return CFileException::diskFull;
    case EWOULDBLOCK:
        return CFileException::sharingViolation;
    case EIO:
        return CFileException::hardIO;
    default:
        return CFileException::genericException;
    }
}

// The lock that stands for the sharing mode: none, shared or exclusive.
int LockFor(unsigned flags)
{
    const unsigned access = flags & 3;
    // 0x0020 (read, deny write) gives a shared lock, so several such readers coexist, while 0x0021
    // (write, deny write) gives an exclusive one. Flags without sharing bits also lock
    // exclusively; a caller that wants no lock must pass shareDenyNone.
    switch (flags & 0x70)
    {
    case CFile::shareDenyNone:
        return 0;
    case CFile::shareDenyWrite:
        return access == CFile::modeRead ? LOCK_SH : LOCK_EX;
    default: // compatibility mode, exclusive, deny read
        return LOCK_EX;
    }
}

} // namespace

bool CFile::Open(const std::string &path, unsigned flags, CFileException *error)
{
    Close();
    // Set before anything can fail, so GetFilePath names the requested path even after a refused
    // open.
    m_path = path;
    // Every failure leaves through here, which keeps m_lastError and the caller's record in step.
    // The record is not touched on success.
    auto fail = [&](int cause, int osError) {
        m_lastError = osError;
        if (error)
        {
            error->m_cause = cause;
            error->m_lOsError = osError;
        }
        return false;
    };

    std::string systemPath;
    if (!ToFileSystemPath(path, systemPath) || systemPath.empty())
        return fail(CFileException::badPath, EINVAL);

    const unsigned access = flags & 3;
    const platform::File::Mode mode = access == modeWrite       ? platform::File::Mode::Write
                                      : access == modeReadWrite ? platform::File::Mode::ReadWrite
                                                                : platform::File::Mode::Read;
    int openError = 0;
    platform::File file =
        platform::File::Open(platform::FilePath::Utf8(systemPath), mode, (flags & modeCreate) != 0, openError);
    if (!file.IsOpen())
        return fail(CauseOf(openError, systemPath), openError);
    // The sharing check comes before emptying the file, so a refused open changes nothing.
    const int lock = LockFor(flags);
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK instead of waiting. The lock
    // belongs to this open of the file, so a second Open in the same process conflicts too.
    if (lock != 0 && ::flock(file.Descriptor(), lock | LOCK_NB) != 0)
    {
        const int lockError = errno;
        return fail(lockError == EWOULDBLOCK ? CFileException::sharingViolation : CFileException::lockViolation,
                    lockError);
    }
    // 0x1001 (create, write) empties the file, 0x3001 adds modeNoTruncate and keeps its contents,
    // and 0x1000 (create, read) keeps them as well.
    if ((flags & modeCreate) && !(flags & modeNoTruncate) && access != modeRead && !file.Truncate(0))
    {
        const int truncateError = errno;
        return fail(CauseOf(truncateError, systemPath), truncateError);
    }
    m_file = std::move(file);
    m_lastError = 0;
    return true;
}

void CFile::Close()
{
    m_file.Close(); // closing releases the sharing lock
}

int64_t CFile::Read(void *buffer, size_t count)
{
    size_t got = 0;
    if (!m_file.Read(buffer, count, got))
    {
        m_lastError = errno;
        return -1;
    }
    return static_cast<int64_t>(got);
}

bool CFile::Write(const void *data, size_t count)
{
    if (!m_file.Write(data, count))
    {
        m_lastError = errno;
        return false;
    }
    return true;
}

int64_t CFile::Seek(int64_t offset, SeekPosition from)
{
    const int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    const int64_t position = m_file.Seek(offset, whence);
    if (position < 0)
        m_lastError = errno;
    return position;
}

// Unlike Seek, this and GetLength leave m_lastError alone, so after a failure here GetLastOsError
// still tells of an earlier one.
int64_t CFile::GetPosition() const
{
    return m_file.Position();
}

int64_t CFile::GetLength() const
{
    return m_file.Size();
}

bool CFile::SetLength(uint64_t length)
{
    if (!m_file.Truncate(length))
    {
        m_lastError = errno;
        return false;
    }
    return true;
}

bool CFile::Flush()
{
    // Files that cannot be synced (pipes, terminals) have nothing to flush.
    if (!m_file.Sync() && errno != EINVAL)
    {
        m_lastError = errno;
        return false;
    }
    return true;
}
