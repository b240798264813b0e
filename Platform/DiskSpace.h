#pragma once

// What the file system that holds a path tells about itself: its kind, label, type name and sizes.
// Paths are UTF-8.

#include <cstdint>
#include <string>

namespace platform
{

enum class DriveKind
{
    Unknown,
    NoRoot, // the path does not exist
    Removable,
    Fixed,
    Remote,
    CdRom,
    RamDisk,
};

struct DiskSpace
{
    DriveKind kind = DriveKind::Unknown;
    std::string mountPoint;
    std::string fileSystem;  // "ext4", "tmpfs", ...
    std::string volumeLabel; // the label of the device, empty when it has none
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // free blocks, those kept for the administrator included
};

// False with kind NoRoot when the path does not exist, false with kind Unknown when the sizes cannot
// be read.
bool QueryDiskSpace(const std::string &path, DiskSpace &space);

} // namespace platform
