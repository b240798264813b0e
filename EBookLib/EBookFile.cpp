/*
 * Wraps file access for paths in the ANSI code page. Functions that take a path convert it to
 * UTF-8 for std::filesystem or hand it to platform::File, while the open-file functions work
 * through a FileCursor, which pairs a file with its own position. Reads and writes pass that
 * position explicitly and then advance it, so SeekTo and Tell touch only the cursor.
 */
#include "EBookLib/EBookFile.h"

#include "Platform/CodePage.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace ebookfile
{

// An empty result stands for both an empty path and one that cannot be converted; callers test for
// it.
std::string FileSystemPath(const std::string &path)
{
    std::string utf8;
    if (path.empty() || !platform::AnsiToUtf8(path, utf8))
        return std::string();
    return utf8;
}

namespace
{

FilePtr OpenAs(const std::string &path, platform::File::Access access, int &error)
{
    platform::File file = platform::File::Open(platform::FilePath::Ansi(path), access, error);
    if (!file.IsOpen())
        return nullptr;
    return std::make_unique<FileCursor>(std::move(file));
}

} // namespace

FilePtr OpenForReading(const std::string &path, int &error)
{
    return OpenAs(path, platform::File::Access::Read, error);
}

FilePtr CreateForWriting(const std::string &path, int &error)
{
    return OpenAs(path, platform::File::Access::Create, error);
}

bool Close(FilePtr &file)
{
    // A null pointer counts as closed. The cursor is released even when closing fails, so the
    // result is the only sign of that failure.
    const bool closed = !file || file->file.Close();
    file.reset();
    return closed;
}

int64_t FileLength(const std::string &path)
{
    std::string utf8 = FileSystemPath(path);
    if (utf8.empty())
        return -1;
    std::error_code code;
    // Folders and other non-regular files give -1 too, so FileExists is false for them.
    if (!std::filesystem::is_regular_file(utf8, code))
        return -1;
    uintmax_t size = std::filesystem::file_size(utf8, code);
    return code ? -1 : static_cast<int64_t>(size);
}

bool FileExists(const std::string &path)
{
    return FileLength(path) >= 0;
}

// Compares the files themselves, not the spelling of the paths. If either file is missing, the
// answer is false.
bool SameFile(const std::string &first, const std::string &second)
{
    std::error_code code;
    return std::filesystem::equivalent(FileSystemPath(first), FileSystemPath(second), code) && !code;
}

int64_t OpenFileLength(FileCursor *file)
{
    return file->file.Size();
}

bool DeleteFile(const std::string &path, int &error)
{
    error = 0;
    std::string utf8 = FileSystemPath(path);
    if (utf8.empty())
        return true;
    std::error_code code;
    // Removing a file that does not exist sets no error, so it counts as success.
    std::filesystem::remove(utf8, code);
    if (code)
    {
        error = code.value();
        return false;
    }
    return true;
}

bool DeleteFile(const std::string &path)
{
    int error = 0;
    return DeleteFile(path, error);
}

bool CreateFolderPath(const std::string &path)
{
    std::string utf8 = FileSystemPath(path);
    if (utf8.empty())
        return false;
    std::error_code code;
    std::filesystem::create_directories(utf8, code);
    // The final check decides, so a folder that already existed is a success.
    return std::filesystem::is_directory(utf8, code);
}

// After a short read the position has still moved past the bytes that were read; seek back before
// retrying.
bool ReadExactly(FileCursor *file, void *buffer, size_t count)
{
    return ReadSome(file, buffer, count) == count;
}

// The position moves only after a complete write, so a failed one leaves it where it was.
bool WriteExactly(FileCursor *file, const void *buffer, size_t count)
{
    if (file->position < 0 || !file->file.WriteAt(static_cast<uint64_t>(file->position), buffer, count))
        return false;
    file->position += static_cast<int64_t>(count);
    return true;
}

size_t ReadSome(FileCursor *file, void *buffer, size_t count)
{
    if (file->position < 0)
        return 0;
    const size_t got = file->file.ReadSomeAt(static_cast<uint64_t>(file->position), buffer, count);
    file->position += static_cast<int64_t>(got);
    return got;
}

bool SeekTo(FileCursor *file, int64_t position)
{
    if (position < 0)
        return false;
    file->position = position;
    return true;
}

int64_t Tell(const FileCursor *file)
{
    return file->position;
}

// The cursor's position stays unchanged, even when it now lies beyond the new end.
bool SetLength(FileCursor *file, int64_t length)
{
    return length >= 0 && file->file.Truncate(static_cast<uint64_t>(length));
}

} // namespace ebookfile
