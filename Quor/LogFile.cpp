#include "Quor/LogFile.h"

#include "Platform/Clock.h"
#include "Platform/CodePage.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace
{

const char kBanner[] = "\r\n\r\n*********************************************";

// Opens for reading and writing at the end of the file, without truncating what is there; entries
// from other processes writing the same file land after each other.
int OpenDescriptor(const std::string &path, int extraFlags)
{
    std::string name;
    if (!platform::AnsiToUtf8(path, name))
    {
        errno = EINVAL; // no file has that name
        return -1;
    }
    return ::open(name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | extraFlags, 0644);
}

bool WriteAndFlush(std::FILE *file, const std::string &bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::clearerr(file);
        return false;
    }
    if (std::fflush(file) != 0)
    {
        std::clearerr(file);
        return false;
    }
    return true;
}

std::string CurrentDateTime()
{
    return platform::FormatLocalTime(std::chrono::system_clock::to_time_t(platform::Now()), "%Y-%m-%d %H:%M:%S");
}

} // namespace

CLogFile::~CLogFile()
{
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
}

void CLogFile::SetPath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strPath = path;
}

std::FILE *CLogFile::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return OpenLocked();
}

int CLogFile::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nState != -1)
        return m_nState;
    return m_strPath.empty() ? 0 : 1;
}

int CLogFile::Start(const std::string &text, std::string &title)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    title = platform::NextTimeStamp();
    if (OpenLocked() == nullptr)
    {
        m_nState = 0;
        return -1;
    }
    m_nState = WriteLocked(title, text) == 0 ? 1 : 0;
    return m_nState == 1 ? 0 : -1;
}

int CLogFile::Write(const std::string &title, const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (OpenLocked() == nullptr)
        return -1;
    return WriteLocked(title, text);
}

std::FILE *CLogFile::OpenLocked()
{
    if (m_pFile != nullptr)
        return m_pFile;
    if (m_strPath.empty())
        return nullptr;

    bool created = false;
    int descriptor = OpenDescriptor(m_strPath, 0);
    if (descriptor < 0 && errno == ENOENT)
    {
        descriptor = OpenDescriptor(m_strPath, O_CREAT);
        created = true;
    }
    if (descriptor < 0)
        return nullptr;
    std::FILE *file = ::fdopen(descriptor, "a+b");
    if (file == nullptr)
    {
        ::close(descriptor);
        return nullptr;
    }
    if (!created && !WriteAndFlush(file, kBanner))
    {
        std::fclose(file);
        return nullptr;
    }
    m_pFile = file;
    return m_pFile;
}

int CLogFile::WriteLocked(const std::string &title, const std::string &text)
{
    std::string entry;
    entry.reserve(title.size() + text.size() + 24);
    entry += "\r\n";
    entry += title;
    entry += '\t';
    entry += CurrentDateTime();
    entry += '\t';
    entry += text;
    return WriteAndFlush(m_pFile, entry) ? 0 : -1;
}
