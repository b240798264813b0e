#pragma once

// File access of the container book classes. Paths are texts in the system code page and reach the
// file system as UTF-8; offsets and lengths are 64-bit.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace ebookfile
{

struct FileCloser
{
    void operator()(std::FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens for reading; null with the error number on failure.
FilePtr OpenForReading(const std::string &path, int &error);
// Creates or truncates for writing (and reading with readWrite).
FilePtr CreateForWriting(const std::string &path, int &error, bool readWrite = false);

// The length of a file, -1 when it does not exist or cannot be examined.
int64_t FileLength(const std::string &path);
bool FileExists(const std::string &path);
// The length of an open file, -1 on failure.
int64_t OpenFileLength(std::FILE *file);
// Deletes a file; true when it is gone (also when it never existed). The error number on failure.
bool DeleteFile(const std::string &path, int &error);
bool DeleteFile(const std::string &path);
// Creates a folder with every missing parent.
bool CreateFolderPath(const std::string &path);

// Reads or writes exactly count bytes; false on a short read or write.
bool ReadExactly(std::FILE *file, void *buffer, size_t count);
bool WriteExactly(std::FILE *file, const void *buffer, size_t count);
// Reads up to count bytes; the number read.
size_t ReadSome(std::FILE *file, void *buffer, size_t count);
bool SeekTo(std::FILE *file, int64_t position);
int64_t Tell(std::FILE *file);
bool SetLength(std::FILE *file, int64_t length);

// The file-system (UTF-8) form of a path in the system code page; empty when it is not valid there.
std::string FileSystemPath(const std::string &path);

} // namespace ebookfile
