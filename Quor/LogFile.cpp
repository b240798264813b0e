/*
 * Appends timestamped entries to a log file that is opened on first use. Public methods take the
 * mutex and leave the work to OpenLocked and WriteLocked, which expect it to be held; the mutex is
 * not recursive, so those two must not call back into the public methods. Start also records
 * whether its entry was written, and IsOpen reports that result.
 */
#include "Quor/LogFile.h"

#include "Platform/Clock.h"
#include "Platform/CodePage.h"

#include <cerrno>
#include <chrono>

namespace
{

// Ends without a line break because a normal entry begins with one; plain entries end with theirs,
// so the plain banner closes its own line.
const char kBanner[] = "\r\n\r\n*********************************************";
const char kPlainBanner[] = "\n*********************************************\n";

std::string CurrentDateTime()
{
    return platform::FormatLocalTime(std::chrono::system_clock::to_time_t(platform::Now()), "%Y-%m-%d %H:%M:%S");
}

} // namespace

CLogFile::~CLogFile() = default;

void CLogFile::SetPath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strPath = path;
}

void CLogFile::SetPlainLines(bool plain)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plainLines = plain;
}

bool CLogFile::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return OpenLocked();
}

int CLogFile::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // -1 means Start has not run yet. Write leaves this state alone, even when it fails.
    if (m_nState != -1)
        return m_nState;
    return m_strPath.empty() ? 0 : 1;
}

int CLogFile::Start(const std::string &text, std::string &title)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set before opening, so the caller gets a new title even when Start returns -1.
    title = platform::NextTimeStamp();
    if (!OpenLocked())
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
    if (!OpenLocked())
        return -1;
    return WriteLocked(title, text);
}

bool CLogFile::OpenLocked()
{
    if (m_file.IsOpen())
        return true;
    if (m_strPath.empty())
        return false;

    // Every write goes to the end, so entries of other processes writing the same file land after
    // each other; a file that was there already gets the banner that sets this run apart.
    const platform::FilePath path = platform::FilePath::Ansi(m_strPath);
    int error = 0;
    platform::File file = platform::File::Open(path, platform::File::Access::AppendExisting, error);
    // Read before the second Open reuses error. Only a missing file is created; other failures
    // leave the log closed.
    const bool created = error == ENOENT;
    if (created)
        file = platform::File::Open(path, platform::File::Access::Append, error, 0644);
    if (!file.IsOpen())
        return false;
    if (!created && !file.Write(m_plainLines ? kPlainBanner : kBanner))
        return false;
    // Kept only once the banner is written; after a failure m_file stays closed and the next call
    // tries again.
    m_file = std::move(file);
    return true;
}

int CLogFile::WriteLocked(const std::string &title, const std::string &text)
{
    std::string entry;
    // 24 covers the 19 characters of the time, two tabs and the line break.
    entry.reserve(title.size() + text.size() + 24);
    if (!m_plainLines)
        entry += "\r\n";
    entry += title;
    entry += '\t';
    entry += CurrentDateTime();
    entry += '\t';
    entry += text;
    if (m_plainLines)
        entry += '\n';
    return m_file.Write(entry) ? 0 : -1;
}
