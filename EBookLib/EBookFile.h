#pragma once

// File access of the container book classes. Paths are texts in the system code page and reach the
// file system as UTF-8; offsets and lengths are 64-bit.

#include "Platform/PlatformFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ebookfile
{

// An open file and a position in it: the container classes read and write their files front to back,
// and go back only to fill in tables.
struct FileCursor
{
    explicit FileCursor(platform::File opened) : owned(std::move(opened)), file(owned) {}
    // A file that stays in the hands of its owner (an atomic writer's output).
    explicit FileCursor(platform::File *borrowed) : file(*borrowed) {}
    FileCursor(const FileCursor &) = delete;
    FileCursor &operator=(const FileCursor &) = delete;

    platform::File owned;
    platform::File &file;
    int64_t position = 0;
};
using FilePtr = std::unique_ptr<FileCursor>;

// Opens for reading; null with the error number on failure (EISDIR for a folder).
FilePtr OpenForReading(const std::string &path, int &error);
// Creates or empties a file for writing and reading.
FilePtr CreateForWriting(const std::string &path, int &error);
// Closes a file written to; false when its last data could not be written.
bool Close(FilePtr &file);

// The length of a file, -1 when it does not exist or cannot be examined.
int64_t FileLength(const std::string &path);
bool FileExists(const std::string &path);
// Whether both paths name one existing file (also through links or other spellings).
bool SameFile(const std::string &first, const std::string &second);
// The length of an open file, -1 on failure.
int64_t OpenFileLength(FileCursor *file);
// Deletes a file; true when it is gone (also when it never existed). The error number on failure.
bool DeleteFile(const std::string &path, int &error);
bool DeleteFile(const std::string &path);
// Creates a folder with every missing parent.
bool CreateFolderPath(const std::string &path);

// Reads or writes exactly count bytes; false on a short read or write.
bool ReadExactly(FileCursor *file, void *buffer, size_t count);
bool WriteExactly(FileCursor *file, const void *buffer, size_t count);
// Reads up to count bytes; the number read.
size_t ReadSome(FileCursor *file, void *buffer, size_t count);
bool SeekTo(FileCursor *file, int64_t position);
int64_t Tell(const FileCursor *file);
bool SetLength(FileCursor *file, int64_t length);

// The file-system (UTF-8) form of a path in the system code page; empty when it is not valid there.
std::string FileSystemPath(const std::string &path);

} // namespace ebookfile
