/*
 * Creates temporary files and folders with unique names, prepares private folders and clears out
 * old files. Names are made by the system's mkostemps and mkdtemp, which create the entry in the
 * same step, so two processes cannot be given the same one. The owner name, shared under a mutex,
 * selects the cache folder that TemporaryFolder returns.
 */
#include "Platform/TemporaryFile.h"

#include "Platform/PlatformFile.h"
#include "Platform/StandardFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

namespace platform
{

namespace
{

std::mutex g_ownerMutex;
std::string g_owner = "Folvex";

} // namespace

void SetTemporaryFilesOwner(const std::string &deliverable)
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    g_owner = deliverable;
}

std::string TemporaryFilesOwner()
{
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    return g_owner;
}

std::string TemporaryFolder()
{
    // Empty when the folder cannot be created, which CreateTemporaryFile and CreateTemporaryFolder
    // then refuse with EINVAL.
    return CacheFolder(TemporaryFilesOwner());
}

bool CreateTemporaryFile(const std::string &folder, const std::string &prefix, const std::string &suffix,
                         std::string &path, int &error)
{
    path.clear();
    error = 0;
    if (folder.empty() || prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
    {
        error = EINVAL;
        return false;
    }
    std::string pattern = folder + "/" + prefix + "XXXXXX" + suffix;
    // Replaces the six X's in place. The suffix length tells it where they end: for "upXXXXXX.zip"
    // it is 4.
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return false;
    }
    // The empty file stays on disk and keeps the name taken; the caller opens it by path.
    File::Adopt(fd).Close();
    path = std::move(pattern);
    return true;
}

// Succeeds when path is a folder of the effective user that group and others cannot access,
// creating or tightening it as needed.
bool EnsurePrivateFolder(const std::string &path, int &error)
{
    error = 0;
    if (path.empty())
    {
        error = EINVAL;
        return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = errno;
        return false;
    }
    // Opened without following a link, so the checks and the mode change are of the folder itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return false;
    }
    struct stat status;
    // A folder of another user fails with EPERM. For our own, any group or other bit leads to a
    // mode change: 0755 & 0077 is 0055, so it becomes 0700.
    bool ours = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    if (!ours)
        error = EPERM;
    else if ((status.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0)
    {
        error = errno;
        ours = false;
    }
    ::close(fd);
    return ours;
}

bool CreateTemporaryFolder(const std::string &parent, const std::string &prefix, std::string &path, int &error)
{
    path.clear();
    error = 0;
    if (parent.empty() || prefix.find('/') != std::string::npos)
    {
        error = EINVAL;
        return false;
    }
    // mkdtemp wants the X's at the very end, so a folder name takes no suffix. The new folder has
    // mode 0700.
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        error = errno;
        return false;
    }
    path = std::move(pattern);
    return true;
}

// Deletes regular files directly in folder whose names begin with prefix and returns how many
// went; an empty prefix matches every name.
int RemoveStaleTemporaryFiles(const std::string &folder, const std::string &prefix, std::chrono::seconds maxAge)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    // On success the listing owns folderFd and closedir closes it; on failure it is still ours to
    // close.
    DIR *listing = ::fdopendir(folderFd);
    if (!listing)
    {
        ::close(folderFd);
        return 0;
    }
    // At time 10000 with a maxAge of 3600 the limit is 6400: a file changed at 6399 is removed,
    // one changed at 6400 stays.
    const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(maxAge.count());
    int removed = 0;
    while (const dirent *entry = ::readdir(listing))
    {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat status;
        // Links are looked at themselves, not followed, so they fail the regular-file test and are
        // left alone.
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (status.st_mtime >= limit)
            continue;
        // Names are resolved against the open descriptor, so the deletion stays in the listed
        // folder even if its path changes meanwhile. A file that cannot be removed is just not
        // counted.
        if (::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

} // namespace platform
