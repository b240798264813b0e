#include "EBookLib/EBookFile.h"

#include "Platform/CodePage.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace ebookfile
{

std::string FileSystemPath(const std::string &path)
{
    std::string utf8;
    if (path.empty() || !platform::AnsiToUtf8(path, utf8))
        return std::string();
    return utf8;
}

namespace
{

FilePtr OpenWithMode(const std::string &path, const char *mode, int &error)
{
    std::string utf8 = FileSystemPath(path);
    if (utf8.empty())
    {
        error = ENOENT;
        return nullptr;
    }
    errno = 0;
    FilePtr file(std::fopen(utf8.c_str(), mode));
    error = file ? 0 : errno;
    return file;
}

} // namespace

FilePtr OpenForReading(const std::string &path, int &error)
{
    FilePtr file = OpenWithMode(path, "rb", error);
    // A folder opens for reading on Linux but reads nothing; it is not a file.
    if (file)
    {
        std::error_code code;
        if (std::filesystem::is_directory(FileSystemPath(path), code))
        {
            error = EISDIR;
            return nullptr;
        }
    }
    return file;
}

FilePtr CreateForWriting(const std::string &path, int &error, bool readWrite)
{
    return OpenWithMode(path, readWrite ? "w+b" : "wb", error);
}

int64_t FileLength(const std::string &path)
{
    std::string utf8 = FileSystemPath(path);
    if (utf8.empty())
        return -1;
    std::error_code code;
    if (!std::filesystem::is_regular_file(utf8, code))
        return -1;
    uintmax_t size = std::filesystem::file_size(utf8, code);
    return code ? -1 : static_cast<int64_t>(size);
}

bool FileExists(const std::string &path)
{
    return FileLength(path) >= 0;
}

int64_t OpenFileLength(std::FILE *file)
{
    int64_t here = Tell(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    int64_t length = Tell(file);
    if (!SeekTo(file, here))
        return -1;
    return length;
}

bool DeleteFile(const std::string &path, int &error)
{
    error = 0;
    std::string utf8 = FileSystemPath(path);
    if (utf8.empty())
        return true;
    std::error_code code;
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
    return std::filesystem::is_directory(utf8, code);
}

bool ReadExactly(std::FILE *file, void *buffer, size_t count)
{
    return count == 0 || std::fread(buffer, 1, count, file) == count;
}

bool WriteExactly(std::FILE *file, const void *buffer, size_t count)
{
    return count == 0 || std::fwrite(buffer, 1, count, file) == count;
}

size_t ReadSome(std::FILE *file, void *buffer, size_t count)
{
    return count == 0 ? 0 : std::fread(buffer, 1, count, file);
}

bool SeekTo(std::FILE *file, int64_t position)
{
    return position >= 0 && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t Tell(std::FILE *file)
{
    return static_cast<int64_t>(ftello(file));
}

bool SetLength(std::FILE *file, int64_t length)
{
    return std::fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}

} // namespace ebookfile
