/*
 * Wraps Linux file descriptors in owning objects and builds whole-file replacement on top of them.
 * Opening goes through a converted path, and a path that failed to convert ends as ENOENT without
 * reaching the system. Reads and writes loop until the count is met, the file ends or an error
 * comes, and start again when a signal interrupts them. Positioned calls leave the file's own
 * position alone, while Read, Write and Seek share it. A replacement runs from a temporary file
 * through write, sync and close to a rename, and its first error stops the later steps.
 */
#include "Platform/PlatformFile.h"

#include "Platform/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>
#include <climits>

namespace platform
{

namespace
{

// Shared by every writer of the process; being atomic, it gives writers on different threads
// different numbers.
std::atomic<unsigned long> g_nextTemporary{0};

// Target "/a/b", process 42 and sequence 3 give "/a/b.42-3.tmp". The process number keeps two
// processes apart, the sequence two writers of one process. The name stays in the target's folder
// because a rename cannot cross file systems.
std::string TemporaryPathFor(const std::string &target, unsigned long sequence)
{
    return target + "." + std::to_string(::getpid()) + "-" + std::to_string(sequence) + ".tmp";
}

// "/a/b" gives "/a", "/b" gives "/" (cutting at the slash would leave nothing), and a bare "b"
// gives ".".
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int OpenFlags(File::Access access)
{
    switch (access)
    {
    case File::Access::Read:
        return O_RDONLY;
    case File::Access::ReadWrite:
        return O_RDWR;
    case File::Access::Create:
        return O_RDWR | O_CREAT | O_TRUNC;
    case File::Access::Append:
        return O_WRONLY | O_CREAT | O_APPEND;
    case File::Access::AppendExisting:
        return O_WRONLY | O_APPEND;
    }
    // Reached only by a value outside the enumeration, which then gets the least access.
    return O_RDONLY;
}

// Writes everything at offset, or at the file's own position for a negative offset.
bool WriteFully(int fd, const void *buffer, size_t count, int64_t offset)
{
    if (fd < 0)
        return false;
    const auto *bytes = static_cast<const char *>(buffer);
    size_t done = 0;
    while (done < count)
    {
        const ssize_t put = offset < 0 ? ::write(fd, bytes + done, count - done)
                                       : ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A result of zero counts as failure too, since going on without progress could loop for
        // ever.
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

FilePath FilePath::Ansi(std::string_view path)
{
    std::string native;
    // An empty result is what marks the path invalid, so whatever a failed conversion left in the
    // string is dropped.
    if (path.empty() || !AnsiToUtf8(path, native))
        native.clear();
    return FilePath(std::move(native));
}

// The descriptor held so far is closed first, or it would leak. Assigning a file to itself must do
// nothing, as it would otherwise close its own descriptor.
File &File::operator=(File &&other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

File File::Open(const FilePath &path, Access access, int &error, mode_t mode)
{
    return OpenWithFlags(path, OpenFlags(access), error, mode);
}

// No flag here empties the file, unlike Access::Create. The newMode matters only when the file is
// really created.
File File::Open(const FilePath &path, Mode mode, bool createMissing, int &error, mode_t newMode)
{
    int flags = mode == Mode::Read ? O_RDONLY : (mode == Mode::Write ? O_WRONLY : O_RDWR);
    if (createMissing)
        flags |= O_CREAT;
    return OpenWithFlags(path, flags, error, newMode);
}

// O_DIRECTORY makes anything but a folder fail with ENOTDIR, the reverse of what Open does. On
// failure the descriptor is -1, which is the same as a closed File.
File File::OpenFolder(const FilePath &path, int &error, bool walkOnly)
{
    error = 0;
    if (!path.Valid())
    {
        error = ENOENT;
        return File();
    }
    const int fd = ::open(path.Native().c_str(), (walkOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return File(fd);
}

// The name is looked up from the open descriptor, not from a path, so renaming this folder
// meanwhile does not lead elsewhere.
File File::OpenSubfolder(const std::string &name, int &error) const
{
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return File(fd);
}

// Both forms of Open end here. O_CLOEXEC is added to every open so that programs started later do
// not inherit the descriptor.
File File::OpenWithFlags(const FilePath &path, int flags, int &error, mode_t mode)
{
    error = 0;
    if (!path.Valid())
    {
        error = ENOENT;
        return File();
    }
    const int fd = ::open(path.Native().c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0)
    {
        error = errno;
        return File();
    }
    File file(fd);
    struct stat status;
    // Opening a folder for reading succeeds on Linux, so it is turned away here. The check looks
    // at the descriptor rather than the path, so it concerns the very thing that was opened;
    // returning lets the local file close it.
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
    {
        error = EISDIR;
        return File();
    }
    return file;
}

File File::Adopt(int fd)
{
    return File(fd);
}

// The member is cleared before the system call, so a second Close, or the destructor after it,
// does nothing and reports success. A failed close is not tried again: Linux has released the
// number by then, and another thread may already have it.
bool File::Close()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
}

int64_t File::Size() const
{
    struct stat status;
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

bool File::HoldsRange(uint64_t offset, uint64_t length) const
{
    const int64_t size = Size();
    if (size < 0)
        return false;
    const auto total = static_cast<uint64_t>(size);
    // Subtracting instead of adding offset and length avoids wrapping round. With 100 bytes,
    // offset 90 and length 20, 20 is compared with the 10 left and refused; the first test keeps
    // the subtraction from going below zero.
    return offset <= total && length <= total - offset;
}

// An error after some bytes gives the count read so far, so a caller cannot tell it from the end
// of the file by the result alone.
size_t File::ReadSomeAt(uint64_t offset, void *buffer, size_t count) const
{
    if (m_fd < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return 0;
    auto *bytes = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::pread(m_fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool File::Read(void *buffer, size_t count, size_t &got)
{
    got = 0;
    if (m_fd < 0)
    {
        // No system call is made for a closed file, so errno is set by hand to give the caller a
        // reason.
        errno = EBADF;
        return false;
    }
    auto *bytes = static_cast<char *>(buffer);
    while (got < count)
    {
        const ssize_t result = ::read(m_fd, bytes + got, count - got);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return false;
        if (result == 0)
            break;
        got += static_cast<size_t>(result);
    }
    return true;
}

int64_t File::Seek(int64_t offset, int whence)
{
    return m_fd < 0 ? -1 : static_cast<int64_t>(::lseek(m_fd, static_cast<off_t>(offset), whence));
}

int64_t File::Position() const
{
    return m_fd < 0 ? -1 : static_cast<int64_t>(::lseek(m_fd, 0, SEEK_CUR));
}

bool File::ReadAt(uint64_t offset, void *buffer, size_t count) const
{
    return ReadSomeAt(offset, buffer, count) == count;
}

bool File::ReadScatteredAt(uint64_t offset, const Span *spans, size_t count) const
{
    if (m_fd < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    // A working copy, because spans are shortened as they fill. Empty ones are left out: a read
    // made only of them would return 0 and look like the end of the file.
    std::vector<iovec> left;
    left.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (spans[i].length > 0)
            left.push_back(iovec{spans[i].bytes, spans[i].length});
    size_t first = 0;
    while (first < left.size())
    {
        // The system takes at most IOV_MAX pieces in one call; the loop reads the others in later
        // calls.
        const int pieces = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
        const ssize_t got = ::preadv(m_fd, left.data() + first, pieces, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        offset += static_cast<uint64_t>(got);
        // Skip what was filled; a span filled in part goes on from where the read stopped.
        auto rest = static_cast<size_t>(got);
        // With spans of 10 and 20 bytes and 15 read, the first is passed over and 5 remain, so the
        // second goes on 5 bytes in with 15 to fill.
        while (first < left.size() && rest >= left[first].iov_len)
            rest -= left[first++].iov_len;
        if (rest > 0)
        {
            left[first].iov_base = static_cast<char *>(left[first].iov_base) + rest;
            left[first].iov_len -= rest;
        }
    }
    return true;
}

// The range check also guards the meaning of the offset: a larger one would turn negative in the
// conversion, and WriteFully would take that for a write at the file's own position.
bool File::WriteAt(uint64_t offset, const void *buffer, size_t count)
{
    return offset <= static_cast<uint64_t>(INT64_MAX) && WriteFully(m_fd, buffer, count, static_cast<int64_t>(offset));
}

bool File::Write(const void *buffer, size_t count)
{
    return WriteFully(m_fd, buffer, count, -1);
}

// Reads until the system reports the end instead of asking for the size first, so a file that
// grows meanwhile, or reports no length, is still read through. On an error the bytes got so far
// stay in the string.
bool File::ReadAll(std::string &bytes) const
{
    bytes.clear();
    if (m_fd < 0)
        return false;
    char buffer[65536];
    uint64_t offset = 0;
    for (;;)
    {
        const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
}

// A length beyond the present end extends the file with zero bytes.
bool File::Truncate(uint64_t length)
{
    return m_fd >= 0 && length <= static_cast<uint64_t>(INT64_MAX) &&
           ::ftruncate(m_fd, static_cast<off_t>(length)) == 0;
}

bool File::Sync()
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

bool ReadWholeFile(const FilePath &path, std::string &bytes, int &error)
{
    bytes.clear();
    File file = File::Open(path, File::Access::Read, error);
    if (!file.IsOpen())
        return false;
    if (!file.ReadAll(bytes))
    {
        error = errno ? errno : EIO;
        return false;
    }
    return true;
}

AtomicFileWriter::AtomicFileWriter(const FilePath &target, mode_t mode, Durability durability)
    : m_target(target.Native()), m_durability(durability)
{
    if (!target.Valid())
    {
        m_error = ENOENT;
        return;
    }
    m_temporary = TemporaryPathFor(m_target, g_nextTemporary.fetch_add(1));
    // O_EXCL never opens what stands at the name, O_NOFOLLOW says so for links explicitly.
    const int fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
    {
        m_error = errno;
        // Forgetting the name matters after EEXIST: Abandon would otherwise remove a file this
        // writer did not make.
        m_temporary.clear();
        return;
    }
    m_file = File::Adopt(fd);
}

// Only looks at the counter without taking the number, so the answer holds until another writer is
// constructed.
std::string AtomicFileWriter::NextTemporaryPath(const FilePath &target)
{
    return TemporaryPathFor(target.Native(), g_nextTemporary.load());
}

// Keeps the first error, since later ones tend to follow from it, and returns false so that
// callers can return its result directly.
bool AtomicFileWriter::Fail(int error)
{
    if (m_error == 0)
        m_error = error ? error : EIO;
    return false;
}

bool AtomicFileWriter::Write(const void *buffer, size_t count)
{
    if (m_error != 0)
        return false;
    if (m_finished)
        return Fail(EBADF);
    return m_file.Write(buffer, count) || Fail(errno);
}

// The sync must come before the rename, or a crash could leave the target's name on content that
// had not reached the disk. Calling it again after success does nothing, which lets Commit call it
// in any case.
bool AtomicFileWriter::Finish()
{
    if (m_error != 0)
        return false;
    if (m_finished)
        return true;
    if (!m_file.IsOpen())
        return Fail(EBADF);
    if (m_durability == Durability::Synced && !m_file.Sync())
        return Fail(errno);
    if (!m_file.Close())
        return Fail(errno);
    m_finished = true;
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (m_error == 0)
        Finish();
    if (m_error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        Fail(errno);
    if (m_error != 0)
    {
        Abandon();
        return false;
    }
    // The temporary name no longer exists after the rename; clearing it keeps the destructor's
    // Abandon from removing whatever may stand there later.
    m_temporary.clear();
    if (m_durability == Durability::Unsynced)
        return true;
    // Syncing the folder makes the rename itself last through a crash. Its outcome does not change
    // the result, as the target has already been replaced.
    const int folderFd = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Harmless after a successful Commit, when the file is closed and the name empty.
void AtomicFileWriter::Abandon()
{
    m_file.Close();
    m_finished = false;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool WriteFileAtomically(const FilePath &path, std::string_view bytes, int &error, mode_t mode)
{
    AtomicFileWriter writer(path, mode);
    const bool written = writer.IsOpen() && writer.Write(bytes) && writer.Commit();
    // The error is read while the writer still exists; its destructor then removes the temporary
    // file if anything failed.
    error = written ? 0 : writer.Error();
    return written;
}

} // namespace platform
