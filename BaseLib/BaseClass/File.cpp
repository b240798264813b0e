#include "BaseLib/BaseClass/File.h"

#include "BaseLib/BaseClass/FileSystemPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{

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

CFile::~CFile()
{
    Close();
}

CFile::CFile(CFile &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)), m_lastError(other.m_lastError)
{
    other.m_fd = -1;
}

CFile &CFile::operator=(CFile &&other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        m_lastError = other.m_lastError;
        other.m_fd = -1;
    }
    return *this;
}

bool CFile::Open(const std::string &path, unsigned flags, CFileException *error)
{
    Close();
    m_path = path;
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

    int openFlags = O_CLOEXEC;
    switch (flags & 3)
    {
    case modeWrite:
        openFlags |= O_WRONLY;
        break;
    case modeReadWrite:
        openFlags |= O_RDWR;
        break;
    default:
        openFlags |= O_RDONLY;
        break;
    }
    if (flags & modeCreate)
        openFlags |= O_CREAT;

    const int fd = ::open(systemPath.c_str(), openFlags, 0666);
    if (fd < 0)
    {
        const int openError = errno;
        return fail(CauseOf(openError, systemPath), openError);
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))
    {
        ::close(fd);
        return fail(CFileException::accessDenied, EISDIR);
    }
    // The sharing check comes before emptying the file, so a refused open changes nothing.
    const int lock = LockFor(flags);
    if (lock != 0 && ::flock(fd, lock | LOCK_NB) != 0)
    {
        const int lockError = errno;
        ::close(fd);
        return fail(lockError == EWOULDBLOCK ? CFileException::sharingViolation : CFileException::lockViolation,
                    lockError);
    }
    if ((flags & modeCreate) && !(flags & modeNoTruncate) && (flags & 3) != modeRead && ::ftruncate(fd, 0) != 0)
    {
        const int truncateError = errno;
        ::close(fd);
        return fail(CauseOf(truncateError, systemPath), truncateError);
    }
    m_fd = fd;
    m_lastError = 0;
    return true;
}

void CFile::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd); // closing releases the sharing lock
        m_fd = -1;
    }
}

int64_t CFile::Read(void *buffer, size_t count)
{
    size_t done = 0;
    auto *bytes = static_cast<char *>(buffer);
    while (done < count)
    {
        const ssize_t result = ::read(m_fd, bytes + done, count - done);
        if (result < 0)
        {
            if (errno == EINTR)
                continue;
            m_lastError = errno;
            return -1;
        }
        if (result == 0)
            break;
        done += static_cast<size_t>(result);
    }
    return static_cast<int64_t>(done);
}

bool CFile::Write(const void *data, size_t count)
{
    size_t done = 0;
    const auto *bytes = static_cast<const char *>(data);
    while (done < count)
    {
        const ssize_t result = ::write(m_fd, bytes + done, count - done);
        if (result < 0)
        {
            if (errno == EINTR)
                continue;
            m_lastError = errno;
            return false;
        }
        done += static_cast<size_t>(result);
    }
    return true;
}

int64_t CFile::Seek(int64_t offset, SeekPosition from)
{
    const int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0)
        m_lastError = errno;
    return position;
}

int64_t CFile::GetPosition() const
{
    return ::lseek(m_fd, 0, SEEK_CUR);
}

int64_t CFile::GetLength() const
{
    struct stat status;
    if (::fstat(m_fd, &status) != 0)
        return -1;
    return status.st_size;
}

bool CFile::SetLength(uint64_t length)
{
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
    {
        m_lastError = errno;
        return false;
    }
    return true;
}

bool CFile::Flush()
{
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
    {
        m_lastError = errno;
        return false;
    }
    return true;
}
