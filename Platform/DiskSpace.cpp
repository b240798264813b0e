#include "Platform/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace platform
{

namespace
{

// Mount-table fields escape blanks, tabs, line breaks and backslashes as octal "\ooo".
std::string Unescape(const std::string &text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' && text[i + 2] >= '0' &&
            text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7')
        {
            plain.push_back(
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        }
        else
            plain.push_back(text[i]);
    }
    return plain;
}

// Device links escape unsafe characters as "\xHH".
std::string UnescapeHex(const std::string &text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3])))
        {
            plain.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        }
        else
            plain.push_back(text[i]);
    }
    return plain;
}

bool IsUnder(const std::string &path, const std::string &mountPoint)
{
    if (mountPoint == "/")
        return true;
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

struct MountEntry
{
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// The mount that holds the (resolved) path: the longest mount point above it, the latest of equals.
bool FindMount(const std::string &path, MountEntry &found)
{
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return false;
    bool any = false;
    std::string line;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string fileSystem, source;
        if (before.size() < 5 || !(fields >> fileSystem >> source))
            continue;
        const std::string mountPoint = Unescape(before[4]);
        if (!IsUnder(path, mountPoint))
            continue;
        if (!any || mountPoint.size() >= found.mountPoint.size())
        {
            found = {mountPoint, fileSystem, Unescape(source)};
            any = true;
        }
    }
    return any;
}

DriveKind KindOf(const MountEntry &mount)
{
    static const char *const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph"};
    static const char *const memory[] = {"tmpfs", "ramfs"};
    static const char *const optical[] = {"iso9660", "udf"};
    for (const char *name : remote)
    {
        if (mount.fileSystem == name)
            return DriveKind::Remote;
    }
    for (const char *name : memory)
    {
        if (mount.fileSystem == name)
            return DriveKind::RamDisk;
    }
    for (const char *name : optical)
    {
        if (mount.fileSystem == name)
            return DriveKind::CdRom;
    }
    if (IsUnder(mount.mountPoint, "/media") || IsUnder(mount.mountPoint, "/run/media"))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

// The label under which /dev/disk/by-label names the device, if any.
std::string LabelOf(const std::string &source)
{
    if (source.compare(0, 5, "/dev/") != 0)
        return {};
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(source, error);
    if (error)
        return {};
    for (std::filesystem::directory_iterator it("/dev/disk/by-label", error), end; !error && it != end;
         it.increment(error))
    {
        std::error_code linkError;
        if (std::filesystem::canonical(it->path(), linkError) == device && !linkError)
            return UnescapeHex(it->path().filename().string());
    }
    return {};
}

} // namespace

bool QueryDiskSpace(const std::string &path, DiskSpace &space)
{
    space = DiskSpace();
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
    {
        space.kind = DriveKind::NoRoot;
        return false;
    }
    MountEntry mount;
    if (FindMount(resolved, mount))
    {
        space.kind = KindOf(mount);
        space.mountPoint = mount.mountPoint;
        space.fileSystem = mount.fileSystem;
        space.volumeLabel = LabelOf(mount.source);
    }
    struct statvfs sizes;
    if (::statvfs(resolved, &sizes) != 0)
        return false;
    space.totalBytes = static_cast<uint64_t>(sizes.f_blocks) * sizes.f_frsize;
    space.freeBytes = static_cast<uint64_t>(sizes.f_bfree) * sizes.f_frsize;
    return true;
}

} // namespace platform
