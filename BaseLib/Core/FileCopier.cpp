/*
 * Copies files and folder trees, and offers helpers for folder sizes, file times and relative
 * paths. A tree copy walks the folders depth first and hands each regular file to a fresh copier,
 * which writes through an atomic writer and commits last. The copiers of one tree share a progress
 * record, whose part-of-task mark tells a file copy not to restart the totals. Paths arrive in the
 * program's encoding and are converted before each system call, while messages keep the caller's
 * form. Failures pass through Fail, and the caller then returns -1.
 */
#include "BaseLib/Core/FileCopier.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionFile.h"
#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/Core/BaseFunctionFolder.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "Platform/AsciiCase.h"
#include "Platform/PlatformFile.h"

namespace
{
// The most that one read takes, and so also the largest progress step within a data range.
constexpr std::size_t kBlockSize = 65536;

// Folds errno values into the coarser file error causes that callers get as error code. Values
// without a case become genericException, so the number itself survives only in the message text.
int CauseOf(int error)
{
    switch (error)
    {
    case ENOENT:
        return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return CFileException::badPath;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return CFileException::accessDenied;
    case EBUSY:
    case ETXTBSY:
        return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CFileException::diskFull;
    default:
        return CFileException::genericException;
    }
}

// Puts the text in place of the first "%s" only. The inserted text is not scanned again, so a
// percent sign in a file name stays as it is, and a pattern without "%s" comes back unchanged.
std::string Format(const char *pattern, const std::string &text)
{
    std::string result = pattern;
    const std::size_t at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, text);
    return result;
}

std::string SystemErrorText(int error)
{
    return FromFileSystemText(std::strerror(error));
}

// Chooses the message by cause. Only the default case shows the errno value: there the pattern
// ends in an open bracket, and the number and the closing bracket are added behind it.
std::string SourceOpenMessage(int cause, int error, const std::string &path)
{
    switch (cause)
    {
    case CFileException::fileNotFound:
    case CFileException::badPath:
        return Format("要拷贝的文件 %s 不存在", path);
    case CFileException::tooManyOpenFiles:
        return Format("不能打开文件 %s 进行拷贝（目前打开的文件已经超过系统允许开的文件个数）", path);
    case CFileException::accessDenied:
        return Format("不能打开文件 %s 进行拷贝（可能是被其他系统打开）", path);
    case CFileException::sharingViolation:
        return Format("不能打开文件 %s 进行拷贝（共享错误，可能是被其他系统打开）", path);
    default:
        return Format("不能打开文件 %s 进行拷贝（IO错误号：", path) + std::to_string(error) + "）";
    }
}

// "<folder>/<name>" with the separator the folder already uses.
std::string Child(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::string ParentOf(const std::string &path)
{
    std::string folder;
    GetFileDirectory(path, folder);
    return folder;
}

// One listed entry. The type holds only the S_IFMT bits, so it can be compared with S_IFREG and
// the like by ==; the size is that of the entry itself, which for a link is not the size of its
// target.
struct FolderEntry
{
    std::string name; // as the file system has it (UTF-8)
    mode_t type;
    std::uint64_t size;
};

// The entries of a folder in name order, links not followed; false when it cannot be listed.
bool ListFolder(const std::string &systemFolder, std::vector<FolderEntry> &entries)
{
    entries.clear();
    DIR *listing = ::opendir(systemFolder.c_str());
    if (listing == nullptr)
        return false;
    while (const dirent *item = ::readdir(listing))
    {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status;
        // An entry can vanish between readdir and this call; it is then left out and the listing
        // goes on.
        if (::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back(
            {name, static_cast<mode_t>(status.st_mode & S_IFMT), static_cast<std::uint64_t>(status.st_size)});
    }
    ::closedir(listing);
    // readdir gives no fixed order. Sorting by bytes makes tree copies run in the same order each
    // time, so the same failure stops them at the same entry.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return true;
}

// Concerns folders only: a folder ".cache" is passed over, while a file ".profile" is still copied
// and counted. The size, count and copy walks share this test, so a progress total leaves out the
// same folders as the copy.
bool IsSkippedFolder(const FolderEntry &entry)
{
    return entry.type == S_IFDIR && (entry.name.empty() || entry.name[0] == '.');
}

// Adds to the running total instead of returning a sum. Links add nothing and are not entered, so
// a link back to a parent folder cannot cause endless recursion. A folder that cannot be listed
// adds nothing.
void SumTree(const std::string &systemFolder, std::uint64_t &total)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(systemFolder, entries))
        return;
    for (const FolderEntry &entry : entries)
    {
        if (entry.type == S_IFREG)
            total += entry.size;
        else if (entry.type == S_IFDIR && !IsSkippedFolder(entry))
            SumTree(systemFolder + "/" + entry.name, total);
    }
}

// Counts everything that is not a folder, links included. With a.txt and a folder sub holding
// b.txt, the result is 3 with both flags, 2 with recurse alone, 2 with countFolders alone and 1
// with neither.
int CountTree(const std::string &systemFolder, bool countFolders, bool recurse)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(systemFolder, entries))
        return 0;
    int count = 0;
    for (const FolderEntry &entry : entries)
    {
        if (entry.type != S_IFDIR)
            ++count;
        else if (!IsSkippedFolder(entry))
        {
            if (countFolders)
                ++count;
            if (recurse)
                count += CountTree(systemFolder + "/" + entry.name, countFolders, recurse);
        }
    }
    return count;
}

// Converts 100 ns ticks since 1601 to seconds and nanoseconds since 1970. Times before 1970 give
// negative ticks, and division rounds toward zero, so the nanoseconds may come out negative, which
// futimens rejects. One second is then borrowed: -1 tick gives 0 s and -100 ns, which becomes -1 s
// and 999999900 ns.
timespec ToTimespec(const FILETIME &time)
{
    constexpr std::int64_t kEpochDifference = 116444736000000000; // 1601 to 1970 in 100 ns units
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
        kEpochDifference;
    timespec result{};
    result.tv_sec = static_cast<time_t>(ticks / 10000000);
    result.tv_nsec = static_cast<long>((ticks % 10000000) * 100);
    if (result.tv_nsec < 0)
    {
        result.tv_nsec += 1000000000;
        --result.tv_sec;
    }
    return result;
}

// Copies the data of one open file into another at an offset, block by block; holes are skipped. The
// progress record, when given, learns every block (and every hole) as done. False with the errno value
// and whether reading (else writing) failed.
bool CopyData(int from, platform::File &to, std::uint64_t offset, CProgressInfo *progress, int &error, bool &readFailed)
{
    struct stat status;
    if (::fstat(from, &status) != 0)
    {
        error = errno;
        readFailed = true;
        return false;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    std::vector<char> buffer(kBlockSize);
    std::uint64_t position = 0;
    // Each round handles one hole and the data range behind it. With 200000 bytes whose first
    // 131072 are a hole, data is 131072 and hole is 200000: progress jumps by 131072, then reads
    // of 65536 and 3392 bytes follow.
    while (position < size)
    {
        off_t data = ::lseek(from, static_cast<off_t>(position), SEEK_DATA);
        // ENXIO means that no data follows, so the rest of the file is one hole. Other errors, as
        // from a file system without SEEK_DATA, make the copy treat the rest as data and read it
        // plainly.
        if (data < 0)
            data = errno == ENXIO ? static_cast<off_t>(size) : static_cast<off_t>(position);
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        // Cuts the range at the size taken at the start, so bytes added to the source during the
        // copy are left out.
        if (hole < 0 || static_cast<std::uint64_t>(hole) > size)
            hole = static_cast<off_t>(size);
        if (progress != nullptr && static_cast<std::uint64_t>(data) > position)
            progress->SetDoneSize(progress->GetDoneSize() + static_cast<std::int64_t>(data - position));
        position = static_cast<std::uint64_t>(data);
        while (position < static_cast<std::uint64_t>(hole))
        {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, hole - position));
            const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(position));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero bytes before the expected end means that the source has shrunk meanwhile. There
            // is no errno for that, so EIO stands in and the copy fails instead of looping.
            if (got <= 0)
            {
                error = got < 0 ? errno : EIO;
                readFailed = true;
                return false;
            }
            // Cleared so that a leftover value is not reported as the cause; if the write fails
            // without setting errno, EIO is used.
            errno = 0;
            if (!to.WriteAt(offset + position, buffer.data(), static_cast<std::size_t>(got)))
            {
                error = errno != 0 ? errno : EIO;
                readFailed = false;
                return false;
            }
            position += static_cast<std::uint64_t>(got);
            if (progress != nullptr)
                progress->SetDoneSize(progress->GetDoneSize() + got);
        }
    }
    errno = 0;
    // Skipped holes were never written, so a hole at the end would leave the output too short.
    // Setting the length extends it to the full size.
    if (!to.Truncate(offset + size))
    {
        error = errno != 0 ? errno : EIO;
        readFailed = false;
        return false;
    }
    return true;
}
} // namespace

CFileCopier::CFileCopier() = default;

CFileCopier::~CFileCopier() = default;

void CFileCopier::SetProgress(CProgressInfo *progress)
{
    m_progress = KeepRef(progress);
}

// Only records the failure: the name for GetFailedFileName, the cause and the text. It does not
// end the caller, so a return of -1 has to follow.
void CFileCopier::Fail(int cause, const std::string &failedFile, const std::string &text)
{
    m_failedFileName = failedFile;
    SetErrorCode(cause);
    SetErrorMessage(text);
}

// Opens and checks the source before touching the destination, so a missing source creates no
// folders. Data, times and permissions all go to the writer's output, and Commit comes last; a
// failure before it leaves an existing destination with its old content.
int CFileCopier::CopyFileWithTime(const std::string &source, const std::string &destination, int mode)
{
    m_failedFileName.clear();
    std::string systemSource;
    std::string systemDestination;
    if (!ToFileSystemPath(source, systemSource))
    {
        Fail(CFileException::badPath, source, SourceOpenMessage(CFileException::badPath, EINVAL, source));
        return -1;
    }
    int error = 0;
    platform::File from =
        platform::File::Open(platform::FilePath::Utf8(systemSource), platform::File::Access::Read, error);
    if (!from.IsOpen())
    {
        const int cause = CauseOf(error);
        Fail(cause, source, SourceOpenMessage(cause, error, source));
        return -1;
    }
    struct stat status;
    // Opening a folder for reading succeeds on Linux, so the type is checked on the open
    // descriptor. Folders, devices and pipes are reported as access denied. The status read here,
    // before the first data read, also supplies the size, mode and times used further down.
    if (::fstat(from.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        const int cause = CFileException::accessDenied;
        Fail(cause, source, SourceOpenMessage(cause, EISDIR, source));
        return -1;
    }

    if (!ToFileSystemPath(destination, systemDestination) || CreateDirectoryPath(ParentOf(destination)) != 0)
    {
        std::string reason = SystemErrorText(EINVAL);
        // An empty system path is taken as a failed conversion, which keeps the EINVAL text.
        // Otherwise creating the parent folder failed, and its own error text replaces it.
        if (!systemDestination.empty())
            TakeLastErrorText(reason);
        Fail(CFileException::badPath, destination, "不能创建文件 " + destination + "（" + reason + "）");
        return -1;
    }
    platform::AtomicFileWriter to(platform::FilePath::Utf8(systemDestination), status.st_mode & 07777);
    if (!to.IsOpen())
    {
        Fail(CauseOf(to.Error()), destination,
             "不能创建文件 " + destination + "（" + SystemErrorText(to.Error()) + "）");
        return -1;
    }

    CProgressInfo *progress = m_progress.Get();
    // A copy on its own sets up the progress record. Within a tree the mark is 1, and the total
    // and done size must stay, since they cover all files together.
    if (progress != nullptr && progress->GetPartOfTask() == 0)
    {
        progress->SetDoneSize(0);
        progress->SetTotalSize(status.st_size);
        progress->Start();
    }

    bool readFailed = false;
    std::uint64_t offset = 0;
    // Appending also builds a whole new file: the old content goes in first, then the source
    // behind it. With 100 old bytes and 40 new ones, offset is 100 and the final length 140. The
    // first copy gets no progress record, because the total counts only the source.
    if (mode == kAppend)
    {
        platform::File existing =
            platform::File::Open(platform::FilePath::Utf8(systemDestination), platform::File::Access::Read, error);
        if (existing.IsOpen())
        {
            const std::int64_t existingSize = existing.Size();
            if (existingSize < 0 || !CopyData(existing.Descriptor(), to.Output(), 0, nullptr, error, readFailed))
            {
                Fail(CauseOf(error), destination, "读取文件 " + destination + " 错误：" + SystemErrorText(error));
                return -1;
            }
            // Reached only when a destination exists. If opening gave ENOENT, offset stays 0 and
            // the append becomes a plain copy; any other open error ends the copy, since going on
            // would drop the old content.
            offset = static_cast<std::uint64_t>(existingSize);
        }
        else if (error != ENOENT)
        {
            Fail(CauseOf(error), destination, "读取文件 " + destination + " 错误：" + SystemErrorText(error));
            return -1;
        }
    }
    if (!CopyData(from.Descriptor(), to.Output(), offset, progress, error, readFailed))
    {
        const std::string &failed = readFailed ? source : destination;
        Fail(CauseOf(error), failed,
             std::string(readFailed ? "读取文件 " : "写入文件 ") + failed + " 错误：" + SystemErrorText(error));
        return -1;
    }

    // futimens expects last access first, then last write. This has to come after the last write
    // to the output, which would set the write time anew, and before Commit, so that the file
    // appears under its final name with its times and mode in place.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(to.Output().Descriptor(), times);
    ::fchmod(to.Output().Descriptor(), status.st_mode & 07777);
    if (!to.Commit())
    {
        Fail(CauseOf(to.Error()), destination, "写入文件 " + destination + " 错误：" + SystemErrorText(to.Error()));
        return -1;
    }
    return 0;
}

// Measures the whole tree before copying, which costs one extra walk. The total is a snapshot:
// files that change size during the copy make the done size end above or below it. The entry
// counter is not handed to the caller.
int CFileCopier::CopyDirectoryWithProgress(const std::string &source, const std::string &destination, int mode)
{
    if (m_progress)
    {
        m_progress->SetTotalSize(static_cast<std::int64_t>(GetFolderSize64(source)));
        m_progress->SetDoneSize(0);
        m_progress->Start();
    }
    int counter = 0;
    return CopyDirectoryTree(source, destination, mode, counter);
}

// Recurses with the same counter, so it keeps adding up over all levels, and the caller must set
// it beforehand. Destination folders come into being with the first file or link copied into them.
// A failure deeper down has already been recorded on this same object, so the outer levels just
// return -1.
int CFileCopier::CopyDirectoryTree(const std::string &source, const std::string &destination, int mode, int &counter)
{
    std::string systemSource;
    std::vector<FolderEntry> entries;
    if (!ToFileSystemPath(source, systemSource) || !ListFolder(systemSource, entries))
    {
        Fail(CFileException::fileNotFound, source, Format("要拷贝的文件夹 %s 不存在", source));
        return -1;
    }
    for (const FolderEntry &entry : entries)
    {
        // The converted name builds the paths for further calls and messages. The raw entry name
        // is still the one to join to systemSource, which is already in the file system's form.
        const std::string name = FromFileSystemText(entry.name);
        const std::string from = Child(source, name);
        const std::string to = Child(destination, name);
        if (entry.type == S_IFDIR)
        {
            if (!IsSkippedFolder(entry) && CopyDirectoryTree(from, to, mode, counter) != 0)
                return -1;
            continue;
        }
        ++counter;
        if (entry.type == S_IFLNK)
        {
            // The link itself is copied: what it points to is none of the tree's business.
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlink((systemSource + "/" + entry.name).c_str(), target.data(), target.size());
            std::string systemTo;
            if (length < 0 || !ToFileSystemPath(to, systemTo) || CreateDirectoryPath(destination) != 0)
            {
                Fail(CauseOf(errno), from, Format("不能拷贝链接 %s", from));
                return -1;
            }
            // readlink writes no terminating zero and returns the length, so the buffer is cut to
            // it; otherwise the target would keep its padding.
            target.resize(static_cast<std::size_t>(length));
            // symlink fails when the name exists, whereas rename replaces an old file or link in
            // one step. Hence the link is made under a temporary name in the same way as file
            // copies.
            const std::string temporary =
                platform::AtomicFileWriter::NextTemporaryPath(platform::FilePath::Utf8(systemTo));
            if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), systemTo.c_str()) != 0)
            {
                // Saved first, because the unlink that follows may overwrite errno.
                const int error = errno;
                ::unlink(temporary.c_str());
                Fail(CauseOf(error), to, "不能创建链接 " + to + "（" + SystemErrorText(error) + "）");
                return -1;
            }
            continue;
        }
        if (entry.type != S_IFREG)
            continue; // devices, pipes and sockets are no files to copy
        // A separate copier keeps the state of each file copy apart; its code, file name and text
        // are taken over below if it fails.
        auto copier = MakeRef<CFileCopier>();
        if (m_progress)
        {
            m_progress->SetTitle(name);
            m_progress->SetPartOfTask(1);
            copier->SetProgress(m_progress);
        }
        const int result = copier->CopyFileWithTime(from, to, mode);
        // Runs before the result is checked, so the mark is back at 0 after a failure too, and a
        // later copy of a single file with this record sets its own total.
        if (m_progress)
        {
            m_progress->SetDoneSize(m_progress->GetDoneSize());
            m_progress->SetPartOfTask(0);
        }
        if (result != 0)
        {
            Fail(copier->GetErrorCode(), copier->GetFailedFileName(), copier->GetErrorMessage());
            return -1;
        }
    }
    return 0;
}

int CFileCopier::DeleteDirectory(const std::string &folder)
{
    DeleteFolderTree(folder);
    return 0;
}

// Clears the text first, so it is empty on failure as well. A stamp file gives 0 with empty text,
// which callers must tell apart from -1.
int CFileCopier::GetProductVersion(const std::string &path, std::string &text)
{
    text.clear();
    std::string systemPath;
    struct stat status;
    if (!ToFileSystemPath(path, systemPath) || ::stat(systemPath.c_str(), &status) != 0)
        return -1;
    if (::access((systemPath + ".d&t").c_str(), F_OK) == 0)
        return 0;
    std::tm local{};
    if (::localtime_r(&status.st_mtime, &local) == nullptr)
        return 0;
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Zero-padded fields of fixed
    // width let two stamps be compared as text in time order.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    text = stamp;
    return 0;
}

int CFileCopier::RenameWithShell(const std::string &from, const std::string &to)
{
    std::string systemFrom;
    std::string systemTo;
    if (!ToFileSystemPath(from, systemFrom) || !ToFileSystemPath(to, systemTo))
        return -1;
    // RENAME_NOREPLACE makes the test for an existing target and the rename one step, so no file
    // created in between is overwritten. File systems that do not support the flag make the call
    // fail, which also gives -1.
    return ::renameat2(AT_FDCWD, systemFrom.c_str(), AT_FDCWD, systemTo.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -1;
}

int CFileCopier::SetFileTimes(const std::string &path, const FILETIME * /*creation*/, const FILETIME *access,
                              const FILETIME *write)
{
    std::string systemPath;
    const int fd = ToFileSystemPath(path, systemPath) ? ::open(systemPath.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    if (fd < 0)
    {
        // After a failed conversion no system call has set errno, so EINVAL is shown in its place.
        SetErrorMessage("打开文件进行写错误：" + std::to_string(systemPath.empty() ? EINVAL : errno));
        return -1;
    }
    timespec times[2];
    // UTIME_OMIT in the nanosecond field tells the kernel to leave that time alone; the seconds
    // beside it are ignored.
    times[0] = access != nullptr ? ToTimespec(*access) : timespec{0, UTIME_OMIT};
    times[1] = write != nullptr ? ToTimespec(*write) : timespec{0, UTIME_OMIT};
    const int result = ::futimens(fd, times);
    // Taken before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (result != 0)
    {
        SetErrorMessage("修改文件时间错误：" + std::to_string(error));
        return -1;
    }
    return 0;
}

int CountFolderEntries(const std::string &folder, int countFolders, int recurse)
{
    std::string systemFolder;
    if (!ToFileSystemPath(folder, systemFolder))
        return 0;
    return CountTree(systemFolder, countFolders != 0, recurse != 0);
}

// The two unnamed numbers have no effect on the sum. A path that cannot be converted and a folder
// that cannot be listed both give 0, the same as an empty folder.
std::uint64_t GetFolderSize64(const std::string &folder, int, int)
{
    std::string systemFolder;
    std::uint64_t total = 0;
    if (ToFileSystemPath(folder, systemFolder))
        SumTree(systemFolder, total);
    return total;
}

// Sums from 4 GiB on wrap around: 5 GiB comes back as 1073741824. Use the 64-bit form where trees
// may be that large.
std::uint32_t GetFolderSize(const std::string &folder, int flag1, int flag2)
{
    return static_cast<std::uint32_t>(GetFolderSize64(folder, flag1, flag2));
}

namespace
{
// Splits at both kinds of separator. A leading separator leaves an empty first part that marks the
// root, while repeated and trailing ones add nothing: "/a//b/" gives "", "a" and "b".
std::vector<std::string> PathParts(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const char c = path[i];
        // The second byte of a GBK character can have the value of a backslash. Taking both bytes
        // together keeps such a character from being split.
        if (platform::IsGbkLeadByte(c) && i + 1 < path.size())
        {
            part += c;
            part += path[++i];
            continue;
        }
        if (c == '/' || c == '\\')
        {
            if (!part.empty() || parts.empty())
                parts.push_back(part);
            part.clear();
            continue;
        }
        part += c;
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}
} // namespace

// Drops the parts both paths share, then writes one ".." for each part left in the base and
// appends the rest of the target. From the file "/a/b/f.txt" to "/a/c/d.txt", the base is "/a/b",
// two parts match, and the result is "../c/d.txt".
void MakeRelativePath(const std::string &from, std::uint32_t fromAttributes, std::string &path, std::uint32_t)
{
    std::vector<std::string> base = PathParts(from);
    const std::vector<std::string> target = PathParts(path);
    if ((fromAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !base.empty())
        base.pop_back();
    if (base.empty() || target.empty() || base[0] != target[0])
        return;
    // Backslashes are used only when the path has them and no slash; mixed paths get slashes.
    const char separator = path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/';
    std::size_t common = 0;
    // Stops before the target's last part, so the result is never empty: from the folder "/a/b" to
    // "/a/b" itself it is "../b".
    while (common < base.size() && common + 1 < target.size() && base[common] == target[common])
        ++common;
    std::string result;
    for (std::size_t i = common; i < base.size(); ++i)
        result += std::string("..") + separator;
    for (std::size_t i = common; i < target.size(); ++i)
        result += target[i] + (i + 1 < target.size() ? std::string(1, separator) : std::string());
    path = result;
}

// Works in place on path. A result must be shorter than PATH_MAX, which counts the terminating
// zero; otherwise path keeps its old value, and the caller gets no sign of it.
void CombinePath(std::string &path, const std::string &folder)
{
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    const std::string combined = absolute || folder.empty() ? path : Child(folder, path);
    if (combined.size() < PATH_MAX)
        path = combined;
}
