#include "BaseLib/BaseClass/BaseFunctionDisk.h"

#include "BaseLib/BaseClass/FileSystemPath.h"
#include "Platform/DiskSpace.h"

#include <cstring>

namespace
{

// Copies the text into the field, cut so that no double-byte character is split.
template <size_t N> void CopyField(char (&field)[N], const std::string &text)
{
    size_t length = 0;
    while (length < text.size())
    {
        const size_t width = static_cast<unsigned char>(text[length]) >= 0x80 ? 2 : 1;
        if (length + width > N - 1 || length + width > text.size())
            break;
        length += width;
    }
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

bool IsDriveLetterForm(const std::string &drive)
{
    if (drive.size() == 1)
        return true;
    if (drive.size() < 2 || drive.size() > 3 || drive[1] != ':')
        return false;
    return drive.size() == 2 || drive[2] == '\\' || drive[2] == '/';
}

} // namespace

int GetDiskInfo(std::string &drive, DiskInfo &info)
{
    if (drive.empty())
        return -1;
    std::string systemPath;
    bool floppy = false;
    if (IsDriveLetterForm(drive))
    {
        char letter = drive[0];
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z')
        {
            drive.clear();
            return -1;
        }
        drive = std::string(1, letter) + ":\\";
        floppy = letter == 'A' || letter == 'B';
        systemPath = "/"; // drive letters have no meaning here: the disk of the root stands for them
    }
    else if (!ToFileSystemPath(drive, systemPath))
        return -1;

    std::memset(&info, 0, sizeof info);
    platform::DiskSpace space;
    const bool sized = platform::QueryDiskSpace(systemPath, space);
    const char *kind = "无法辨识设备";
    switch (space.kind)
    {
    case platform::DriveKind::NoRoot:
        CopyField(info.driveType, "0");
        return -1;
    case platform::DriveKind::Removable:
        kind = floppy ? "软盘" : "抽取式大容量磁盘";
        break;
    case platform::DriveKind::Fixed:
        kind = "硬盘";
        break;
    case platform::DriveKind::Remote:
        kind = "网络磁盘";
        break;
    case platform::DriveKind::CdRom:
        kind = "CDROM/DVD 光盘";
        break;
    case platform::DriveKind::RamDisk:
        kind = "虚拟磁盘";
        break;
    case platform::DriveKind::Unknown:
        break;
    }
    CopyField(info.driveType, kind);
    CopyField(info.volumeName, FromFileSystemText(space.volumeLabel));
    CopyField(info.fileSystem, space.fileSystem.empty() ? std::string("无") : FromFileSystemText(space.fileSystem));
    const uint64_t total = sized ? space.totalBytes : 0;
    const uint64_t free = sized ? space.freeBytes : 0;
    const uint64_t unit = floppy ? 1024 : 1048576;
    const char *unitName = floppy ? " KB" : " MB";
    CopyField(info.totalSize, std::to_string(total / unit) + unitName);
    CopyField(info.freeSize, std::to_string(free / unit) + unitName);
    return 0;
}
