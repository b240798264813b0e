#pragma once

// Disk information for a drive letter or a path.

#include <string>

// Texts describing one disk, each zero-terminated in its field (GBK).
struct DiskInfo
{
    char driveType[40];
    char volumeName[100];
    char fileSystem[40];
    char totalSize[100];
    char freeSize[100];
};

// The drive text is either a path (the disk that holds it) or a drive letter ("c", "C:", "C:\"),
// which becomes "C:\" and stands for the disk of the file-system root; a drive text of that form
// whose letter is outside A..Z is emptied and gives -1. The record is zero-filled, then gets the kind
// of the disk, its label, its file-system name ("无" when unknown) and the total and free sizes ("%ld
// MB"; "%ld KB" for the floppy letters A and B). -1 for an empty text or a path that does not exist
// (the kind "0").
int GetDiskInfo(std::string &drive, DiskInfo &info);
