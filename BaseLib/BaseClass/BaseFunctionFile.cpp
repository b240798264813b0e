#include "BaseLib/BaseClass/BaseFunctionFile.h"

#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/BaseClass/File.h"
#include "BaseLib/BaseClass/FileSystemPath.h"
#include "Platform/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace
{

const uint64_t kFileTimeUnitsTo1970 = 116444736000000000ULL;

FILETIME ToFileTime(const struct statx_timestamp &time)
{
    const uint64_t units = kFileTimeUnitsTo1970 + static_cast<uint64_t>(time.tv_sec) * 10000000ULL + time.tv_nsec / 100;
    return FILETIME{static_cast<uint32_t>(units & 0xFFFFFFFF), static_cast<uint32_t>(units >> 32)};
}

bool FillFindData(const std::string &systemPath, const std::string &name, WIN32_FIND_DATA &data)
{
    struct statx status;
    if (::statx(AT_FDCWD, systemPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0 &&
        ::statx(AT_FDCWD, systemPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return false;
    data = WIN32_FIND_DATA();
    const bool folder = S_ISDIR(status.stx_mode);
    uint32_t attributes = 0;
    if (folder)
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(status.stx_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    data.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    data.ftLastWriteTime = ToFileTime(status.stx_mtime);
    data.ftLastAccessTime = ToFileTime(status.stx_atime);
    data.ftCreationTime = ToFileTime((status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime);
    const uint64_t size = folder ? 0 : status.stx_size;
    data.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
    data.nFileSizeLow = static_cast<uint32_t>(size & 0xFFFFFFFF);
    data.cFileName = FromFileSystemText(name);
    return true;
}

bool HasWildcard(const std::string &text)
{
    return text.find_first_of("*?") != std::string::npos;
}

bool MatchesWildcard(const std::string &pattern, const std::string &name)
{
    // "*.*" means every name, also one without a dot.
    if (pattern == "*.*" || pattern == "*")
        return true;
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0;
}

} // namespace

int PathExists(const std::string &path, WIN32_FIND_DATA &data)
{
    std::string systemPath;
    if (!ToFileSystemPath(path, systemPath))
        return -1;
    while (systemPath.size() > 1 && systemPath.back() == '/')
        systemPath.pop_back();
    if (systemPath.empty())
        return -1;
    const size_t slash = systemPath.rfind('/');
    const std::string name = slash == std::string::npos ? systemPath : systemPath.substr(slash + 1);
    if (!HasWildcard(name))
        return FillFindData(systemPath, name.empty() ? systemPath : name, data) ? 0 : -1;

    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : systemPath.substr(0, slash));
    if (HasWildcard(folder))
        return -1;
    DIR *listing = ::opendir(folder.c_str());
    if (!listing)
        return -1;
    std::vector<std::string> matches;
    while (const dirent *entry = ::readdir(listing))
    {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != ".." && MatchesWildcard(name, entryName))
            matches.push_back(entryName);
    }
    ::closedir(listing);
    std::sort(matches.begin(), matches.end());
    for (const std::string &match : matches)
    {
        if (FillFindData(folder + "/" + match, match, data))
            return 0;
    }
    return -1;
}

int GetFileLength(const std::string &path, uint32_t &size)
{
    size = 0;
    WIN32_FIND_DATA data;
    if (PathExists(path, data) != 0)
        return -1;
    size = data.nFileSizeLow;
    return 0;
}

int GetFileLength64(const std::string &path, uint64_t &size)
{
    size = 0;
    WIN32_FIND_DATA data;
    if (PathExists(path, data) != 0)
        return -1;
    size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return 0;
}

int OpenFileWithPath(CFile &file, const std::string &path, unsigned flags, int disposition)
{
    if (disposition == 4 && file.Open(path, flags & ~static_cast<unsigned>(CFile::modeCreate)))
        return 0;
    CFileException error;
    if (file.Open(path, flags | CFile::modeCreate, &error))
        return 0;
    SetLastFileErrorCause(error.m_cause);
    switch (error.m_cause)
    {
    case CFileException::badPath: {
        const size_t separator = path.find_last_of("/\\");
        const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator);
        if (CreateDirectoryPath(folder) != 0)
        {
            std::string message;
            TakeLastErrorText(message);
            SetLastErrorText("创建目录（" + folder + "）错误：" + message);
            return -1;
        }
        CFileException retry;
        if (file.Open(path, flags | CFile::modeCreate, &retry))
        {
            SetLastFileErrorCause(0);
            return 0;
        }
        SetLastFileErrorCause(retry.m_cause);
        SetLastErrorText("创建文件（" + path + "）错误，错误号（" + std::to_string(retry.m_cause) + "）");
        return -1;
    }
    case CFileException::sharingViolation:
        SetLastErrorText("打开文件（" + path + "）错误：可能该文件被别处打开");
        return -1;
    default:
        SetLastErrorText("打开文件（" + path + "）错误：" + std::to_string(error.m_lOsError));
        return -1;
    }
}

int GetTempFolder(std::string &folder)
{
    const std::string systemFolder = platform::TemporaryFolder();
    if (systemFolder.empty())
        return -1;
    folder = FromFileSystemText(systemFolder);
    return 0;
}

int MakeTempFileName(std::string &path, const std::string &extension)
{
    const std::string systemFolder = platform::TemporaryFolder();
    if (systemFolder.empty())
        return -1;
    // Only leftovers go: a name made a moment ago by another instance may still be in use.
    platform::RemoveStaleTemporaryFiles(systemFolder, "~ds", std::chrono::hours(24));
    std::string reserved;
    int error = 0;
    if (!platform::CreateTemporaryFile(systemFolder, "~ds", ".tmp", reserved, error))
        return -1;
    path = FromFileSystemText(reserved.substr(0, reserved.rfind('.'))) + "." + extension;
    return 0;
}
