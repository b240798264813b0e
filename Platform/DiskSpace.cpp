#include "Platform/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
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

// The mount point of a path: the highest folder above it on the same device. It is found from the
// file system itself, so it holds also where the mount table shows no mount above the path (a chroot,
// a container whose root is not a mount it can see).
std::string MountPointOf(const std::string &resolved, dev_t &device)
{
    struct stat status;
    if (::stat(resolved.c_str(), &status) != 0)
        return {};
    device = status.st_dev;
    std::string point = resolved;
    while (point != "/")
    {
        const size_t slash = point.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : point.substr(0, slash);
        struct stat parentStatus;
        if (::stat(parent.c_str(), &parentStatus) != 0 || parentStatus.st_dev != device)
            break;
        point = parent;
    }
    return point;
}

// The mount table's entry for the device mounted at the mount point, which names the file system and
// its source more exactly than the file system itself can.
bool FindMountEntry(const std::string &mountPoint, dev_t device, MountEntry &found)
{
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return false;
    const std::string deviceNumbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    bool sameDevice = false;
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
        if (Unescape(before[4]) != mountPoint)
            continue;
        // The latest of equal mounts counts; one of the device itself before one of another.
        if (before[2] == deviceNumbers || !sameDevice)
        {
            found = {mountPoint, fileSystem, Unescape(source)};
            sameDevice = before[2] == deviceNumbers;
        }
    }
    return !found.fileSystem.empty();
}

// The name of a file system type from its magic number, for when the mount table does not name it.
std::string FileSystemName(const std::string &resolved)
{
    struct Known
    {
        unsigned long magic;
        const char *name;
    };
    static const Known known[] = {
        {0xEF53, "ext4"},         {0x01021994, "tmpfs"},   {0x858458F6, "ramfs"}, {0x9123683E, "btrfs"},
        {0x58465342, "xfs"},      {0x794C7630, "overlay"}, {0x6969, "nfs"},       {0xFF534D42, "cifs"},
        {0xFE534D42, "smb3"},     {0x517B, "smbfs"},       {0x01021997, "9p"},    {0x65735546, "fuse"},
        {0x9660, "iso9660"},      {0x15013346, "udf"},     {0x4D44, "vfat"},      {0x2011BAB0, "exfat"},
        {0x5346544E, "ntfs"},     {0x00C36400, "ceph"},    {0x5346414F, "afs"},   {0x2FC12FC1, "zfs"},
        {0x73717368, "squashfs"}, {0xF2F52010, "f2fs"},    {0x9FA0, "proc"},      {0x62656572, "sysfs"},
    };
    struct statfs status;
    if (::statfs(resolved.c_str(), &status) != 0)
        return {};
    const auto magic = static_cast<unsigned long>(status.f_type) & 0xFFFFFFFFul;
    for (const Known &entry : known)
    {
        if (entry.magic == magic)
            return entry.name;
    }
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", magic);
    return text;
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
    dev_t device = 0;
    MountEntry mount;
    mount.mountPoint = MountPointOf(resolved, device);
    if (!mount.mountPoint.empty())
    {
        if (!FindMountEntry(mount.mountPoint, device, mount))
            mount.fileSystem = FileSystemName(resolved);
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
