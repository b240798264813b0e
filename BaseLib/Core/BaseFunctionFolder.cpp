/*
 * Walks, lists and deletes folder trees. The three jobs share ListEntries, which reads a folder to
 * its end and sorts it before anything is done with an entry, so callbacks and deletions cannot
 * upset the enumeration. Travel opens each folder by its path, while ListInto and the deleting
 * functions reach subfolders through the parent's open descriptor. System calls use the names as
 * the file system has them; converted names go to callers, sections and messages. DeleteFolderAt
 * and DeleteContents call each other, so a folder is removed only after its contents are gone.
 */
#include "BaseLib/Core/BaseFunctionFolder.h"

#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"
#include "Platform/PlatformFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace
{

struct Entry
{
    std::string name; // UTF-8, as the file system has it
    bool folder = false;
};

// The entries of an open folder in name order; links count as what they point to, links to
// folders as neither.
bool ListEntries(int folderFd, std::vector<Entry> &entries, bool followLinks)
{
    entries.clear();
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and folderFd stays open for the caller. The duplicate shares its read position with
    // folderFd, hence the rewind before reading.
    const int listingFd = ::dup(folderFd);
    if (listingFd < 0)
        return false;
    DIR *listing = ::fdopendir(listingFd);
    if (!listing)
    {
        ::close(listingFd);
        return false;
    }
    ::rewinddir(listing);
    while (const dirent *item = ::readdir(listing))
    {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status;
        // An entry that disappeared since readdir returned it is left out rather than failing the
        // listing.
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        Entry entry{name, S_ISDIR(status.st_mode)};
        // With followLinks a link to a folder is dropped, while a link to a file or to nothing
        // stays as a non-folder. Without it every link stays as a non-folder, which lets deletion
        // unlink the link itself.
        if (S_ISLNK(status.st_mode) && followLinks)
        {
            struct stat target;
            if (::fstatat(folderFd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode))
                continue;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(listing);
    // The order is by bytes, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return true;
}

int Travel(const std::string &folder, const std::string &systemFolder, TravelFolderCallback enterFolder,
           TravelPathCallback leaveFolder, TravelPathCallback file, void *user)
{
    // Starts at 1, so a callback that does not touch it lets the walk go in.
    int descend = 1;
    if (enterFolder)
    {
        const int result = enterFolder(folder, &descend, user);
        // When the callback clears descend, its own result is handed up: nonzero skips just this
        // folder and the walk goes on with the next one, 0 ends the whole walk. Either way
        // leaveFolder is not called for this folder.
        if (!descend || result == 0)
            return result;
    }
    std::string listed = systemFolder;
    // Trailing slashes go before names are appended, but a lone "/" is kept so that the root still
    // opens. Only the system path is trimmed; callbacks see the folder as the caller wrote it.
    while (listed.size() > 1 && listed.back() == '/')
        listed.pop_back();
    int error = 0;
    const platform::File listedFolder = platform::File::OpenFolder(platform::FilePath::Utf8(listed), error);
    std::vector<Entry> entries;
    // A folder that cannot be opened counts as empty: no entries are reported, yet leaveFolder
    // below still runs for it.
    if (listedFolder.IsOpen())
        ListEntries(listedFolder.Descriptor(), entries, true);
    for (const Entry &entry : entries)
    {
        std::string name;
        if (!FromFileSystemName(entry.name, name))
            continue; // a name the framework's texts cannot hold
        const std::string path = folder + "/" + name;
        if (!entry.folder)
        {
            if (file && file(path, user) == 0)
                return 0;
            continue;
        }
        // Only folders are tested for the leading dot; files such as ".profile" have already been
        // reported above.
        if (entry.name[0] == '.')
            continue;
        // A 0 from any depth passes up through each level, so no further callback runs.
        if (Travel(path, listed + "/" + entry.name, enterFolder, leaveFolder, file, user) == 0)
            return 0;
    }
    return leaveFolder ? leaveFolder(folder, user) : 1;
}

// Adds the folder list and the file list of the open folder (not open: a folder that is not there) to
// the section, descending into each subfolder through its own descriptor so no link is followed.
void ListInto(const platform::File &folder, CExtendData *section)
{
    const int folderFd = folder.Descriptor();
    // Both lists are added before the descriptor is tested, so a folder that is missing or cannot
    // be opened still gets its two empty lists.
    CExtendDataSection *folders = section->AddSection(DataItem::DirectorySection);
    CExtendDataSection *files = section->AddSection(DataItem::FileSection);
    std::vector<Entry> entries;
    if (folderFd < 0 || !ListEntries(folderFd, entries, true))
        return;
    for (const Entry &entry : entries)
    {
        std::string name;
        if (!FromFileSystemName(entry.name, name))
            continue; // a name the framework's texts cannot hold
        if (!entry.folder)
        {
            struct stat status;
            // The first call gives the size of a link's target. For a link that leads nowhere it
            // fails, and the second call describes the link itself, so the entry is still listed.
            if (::fstatat(folderFd, entry.name.c_str(), &status, 0) != 0 &&
                ::fstatat(folderFd, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            CExtendDataSection *file = files->AddSection(DataItem::FileSection);
            file->SetString(DataItem::fileName, name);
            // The low 32 bits are stored as a signed int: a file of 3221225472 bytes (3 GiB) is
            // stored as -1073741824, and one of exactly 4 GiB as 0. Readers have to take the value
            // as unsigned.
            file->SetInt(DataItem::fileSize, static_cast<int>(static_cast<uint32_t>(status.st_size & 0xFFFFFFFF)));
            continue;
        }
        if (entry.name[0] == '.')
            continue;
        CExtendDataSection *subsection = folders->AddSection(DataItem::DirectorySection);
        subsection->SetString(DataItem::fileName, name);
        int error = 0;
        ListInto(folder.OpenSubfolder(entry.name, error), subsection);
    }
}

void SetDeleteFileError(const std::string &path, int error)
{
    SetLastErrorText("删除文件" + path + "时出现错误：" + std::to_string(error));
}

void SetRemoveFolderError(const std::string &path, int error)
{
    SetLastErrorText("移除目录" + path + "时出现错误：" + std::to_string(error));
}

// Gives the owner the right to list and empty a folder it could not otherwise empty.
void MakeFolderWritable(int parentFd, const char *name, const struct stat &status)
{
    const mode_t needed = S_IRUSR | S_IWUSR | S_IXUSR;
    // Only missing owner bits are added and the others are kept, so 0555 becomes 0755. The result
    // is not checked, because a folder that is still closed makes the following open or delete
    // fail with its own message.
    if ((status.st_mode & needed) != needed && status.st_uid == ::geteuid())
        ::fchmodat(parentFd, name, (status.st_mode & 07777) | needed, 0);
}

int DeleteContents(const platform::File &folder, const std::string &path);

// Deletes the folder of that name in the open parent folder with everything in it; a link is never
// followed. path is its framework path for messages.
int DeleteFolderAt(const platform::File &parent, const std::string &name, const std::string &path)
{
    const int parentFd = parent.Descriptor();
    struct stat status;
    // This has to come before the open below, since listing a folder needs the read right.
    if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
        MakeFolderWritable(parentFd, name.c_str(), status);
    int error = 0;
    const platform::File folder = parent.OpenSubfolder(name, error);
    if (!folder.IsOpen())
    {
        SetRemoveFolderError(path + "/", error);
        return -1;
    }
    // The failing inner call has already set the message with the exact path, so it is not
    // replaced by one about this outer folder.
    if (DeleteContents(folder, path) != 0)
        return -1;
    // ENOENT means the folder has gone in the meantime, which is the wanted outcome.
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    {
        SetRemoveFolderError(path + "/", errno);
        return -1;
    }
    return 0;
}

// Deletes everything in the open folder; path is its framework path for messages.
int DeleteContents(const platform::File &folder, const std::string &path)
{
    const int folderFd = folder.Descriptor();
    std::vector<Entry> entries;
    if (!ListEntries(folderFd, entries, false))
    {
        SetRemoveFolderError(path + "/", errno);
        return -1;
    }
    for (const Entry &entry : entries)
    {
        // This path is used for messages only. The removal works with entry.name, so no entry is
        // skipped because of its name, unlike in Travel and ListInto.
        const std::string entryPath = path + "/" + FromFileSystemText(entry.name);
        if (!entry.folder)
        {
            if (::unlinkat(folderFd, entry.name.c_str(), 0) != 0 && errno != ENOENT)
            {
                SetDeleteFileError(entryPath, errno);
                return -1;
            }
            continue;
        }
        if (DeleteFolderAt(folder, entry.name, entryPath) != 0)
            return -1;
    }
    return 0;
}

bool IsProtectedFolder(const std::string &systemPath)
{
    char resolved[PATH_MAX];
    // realpath resolves links and ".." parts, so a roundabout spelling of the root or the home
    // folder is recognised too.
    if (::realpath(systemPath.c_str(), resolved) == nullptr)
        return false;
    const std::string path = resolved;
    if (path == "/")
        return true;
    const char *home = std::getenv("HOME");
    char resolvedHome[PATH_MAX];
    // HOME is resolved the same way before comparing. Only the home folder itself matches, not the
    // folders below it, and an unset or empty HOME protects nothing beyond the root.
    return home && *home && ::realpath(home, resolvedHome) != nullptr && path == resolvedHome;
}

} // namespace

int TravelDirectory(const std::string &folder, TravelFolderCallback enterFolder, TravelPathCallback leaveFolder,
                    TravelPathCallback file, void *user)
{
    std::string systemFolder;
    // The walk starts even when the path cannot be converted, so enterFolder still gets its call
    // for the folder.
    if (!ToFileSystemPath(folder, systemFolder))
        systemFolder.clear();
    return Travel(folder, systemFolder, enterFolder, leaveFolder, file, user);
}

int ListFolderTree(const std::string &folder, CExtendData *section)
{
    if (section == nullptr || section->AsSection() == nullptr)
        return 0;
    std::string systemFolder;
    // Stays not open when the path cannot be converted, which ListInto turns into two empty lists.
    platform::File listed;
    if (ToFileSystemPath(folder, systemFolder))
    {
        while (systemFolder.size() > 1 && systemFolder.back() == '/')
            systemFolder.pop_back();
        int error = 0;
        listed = platform::File::OpenFolder(platform::FilePath::Utf8(systemFolder), error);
    }
    try
    {
        ListInto(listed, section);
    }
    catch (const CThrow &)
    {
        // A dictionary without the file items: the lists stay as far as they came.
    }
    return 0;
}

int DeleteFolderTree(const std::string &folder)
{
    // Counted in bytes before trimming, so "/", "c:" and "/a" are all refused.
    if (folder.size() <= 2)
        return -1;
    std::string trimmed = folder;
    // A trailing slash would make lstat look through a link to its target, and the link test below
    // would miss it.
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    std::string systemPath;
    if (!ToFileSystemPath(trimmed, systemPath))
        return 0; // no such folder can exist
    struct stat status;
    if (::lstat(systemPath.c_str(), &status) != 0)
        return 0;
    // Handled before the protection test: a link to the home folder is removed while the home
    // folder stays.
    if (S_ISLNK(status.st_mode))
    {
        if (::unlink(systemPath.c_str()) != 0 && errno != ENOENT)
        {
            SetDeleteFileError(trimmed, errno);
            return -1;
        }
        return 0;
    }
    // A path that names a file is left alone and still gives 0.
    if (!S_ISDIR(status.st_mode))
        return 0;
    if (IsProtectedFolder(systemPath))
    {
        SetLastErrorText("拒绝删除根目录或用户主目录" + trimmed);
        return -1;
    }
    const size_t slash = systemPath.rfind('/');
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b", and a bare "b" into "." and "b".
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : systemPath.substr(0, slash));
    const std::string name = slash == std::string::npos ? systemPath : systemPath.substr(slash + 1);
    // The parent is only walked through, so a parent that may not be listed does not matter.
    int error = 0;
    const platform::File parentFolder = platform::File::OpenFolder(platform::FilePath::Utf8(parent), error, true);
    if (!parentFolder.IsOpen())
    {
        SetRemoveFolderError(trimmed + "/", error);
        return -1;
    }
    return DeleteFolderAt(parentFolder, name, trimmed);
}
