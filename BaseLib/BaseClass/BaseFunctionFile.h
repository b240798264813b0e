#pragma once

// Files: finding an entry, file lengths, opening with missing folders created, and temporary file
// names. Paths are GBK texts in which '\' and '/' both separate folders.

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/BaseClass/File.h"

#include <cstdint>
#include <string>

// Attribute bits of a found entry.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// What PathExists tells about the entry it found. Folders have the size 0; an entry without write
// permission for its owner is read-only, one whose name begins with '.' hidden.
struct WIN32_FIND_DATA
{
    uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime{};
    FILETIME ftLastAccessTime{};
    FILETIME ftLastWriteTime{};
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;
    std::string cFileName; // the entry's name (GBK)
};

// Finds the first entry that matches the path, a file or a folder; the last part may hold the
// wildcards '*' and '?' (the first match in name order is taken). 0 with the find data, or -1.
int PathExists(const std::string &path, WIN32_FIND_DATA &data);
// The size of the entry (the low 32 bits for GetFileLength); the out value is set to 0 first.
// 0, or -1 when nothing is found.
int GetFileLength(const std::string &path, uint32_t &size);
int GetFileLength64(const std::string &path, uint64_t &size);

// Opens the file with the CFile flags, creating it and the folders it needs. Disposition 4 opens an
// existing file first without creating (and so without emptying) it; any other disposition goes
// straight to the open with modeCreate. 0, or -1 with a message in the last error text and the cause
// in the last file error cause (TakeLastFileErrorCause).
int OpenFileWithPath(CFile &file, const std::string &path, unsigned flags, int disposition);

// The folder for temporary files, this program's own cache folder (no trailing separator). 0, or -1.
int GetTempFolder(std::string &folder);

// A new name "<temporary folder>/~dsXXXXXX.<extension>". The base name is reserved by the file
// "~dsXXXXXX.tmp", created exclusively beside it; "~ds" files of the folder older than a day are
// removed first. 0, or -1.
int MakeTempFileName(std::string &path, const std::string &extension);
