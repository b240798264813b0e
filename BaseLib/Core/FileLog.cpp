/*
 * Appends log lines to a file and moves its content to a backup when it is full. InitInstance has
 * to succeed first: it gets folder and name from PrepareLog, creates the folder and opens the file
 * that WriteText then uses under a timed lock. Trouble with the log itself goes to a separate
 * exception log, opened anew for each message, so reporting does not depend on the file that
 * failed.
 */
#include "BaseLib/Core/FileLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "Platform/Clock.h"
#include "Platform/CodePage.h"
#include "Platform/StandardFolders.h"

namespace
{
// The log folder of the running program, in the system code page.
std::string ProgramLogFolder()
{
    return platform::FromUtf8(platform::LogFolder(program_invocation_short_name));
}

std::string SystemErrorText(int error)
{
    return platform::FromUtf8(std::strerror(error));
}
} // namespace

std::string GetExceptionLogPath()
{
    const std::string folder = ProgramLogFolder();
    return folder.empty() ? std::string() : folder + "/exceptionerror.log";
}

void GetDefaultLogFolder(std::string &folder)
{
    const std::string base = ProgramLogFolder();
    folder = base.empty() ? std::string() : base + "/FileLog";
}

// Gives up silently when there is no folder or the file cannot be opened, since this is the last
// place to report to.
void WriteExceptionLog(const std::string &text)
{
    const std::string path = GetExceptionLogPath();
    if (path.empty())
        return;
    int error = 0;
    platform::File file = platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Append, error);
    if (!file.IsOpen())
        return;
    file.Write(FormatLogTime() + "    " + text + "\r\n");
}

// Called here because m_file and m_fileLock still exist; by the time the base destructor runs they
// are gone.
CFileLog::~CFileLog()
{
    StopWriter();
}

std::string CFileLog::GetLogPath() const
{
    return m_logFolder + "/" + m_logName + ".log";
}

// The plain name is fixed, so each new backup replaces the last. The stamped name takes the
// current time to the millisecond, so two calls may give different paths.
std::string CFileLog::GetBackupPath() const
{
    if (m_timeStampedBackup == 0)
        return m_logFolder + "/" + m_logName + "bak.log";
    const platform::LocalTime now = platform::CurrentLocalTime();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond);
    return m_logFolder + "/" + m_logName + stamp + ".log";
}

std::int32_t CFileLog::InitInstance()
{
    if (PrepareLog() == 0)
        return m_open;
    if (CreateDirectoryPath(m_logFolder) != 0)
    {
        std::string reason;
        TakeLastErrorText(reason);
        WriteExceptionLog("CFileLog::InitInstance() 创建日志文件目录错误-" + reason);
        return 0;
    }
    std::lock_guard guard(m_fileLock);
    int error = 0;
    m_file = platform::File::Open(platform::FilePath::Ansi(GetLogPath()), platform::File::Mode::ReadWrite, true, error);
    m_open = m_file.IsOpen() ? 1 : 0;
    if (m_open == 0)
        WriteExceptionLog("CFileLog.InitInstance() 打开日志文件-" + GetLogPath() + "错误！");
    return m_open;
}

// The test runs before a line is added, so the file may pass the limit by that line. The log is
// emptied only after the backup is committed; if that fails, the content stays and the next line
// tries again.
void CFileLog::RotateIfFull()
{
    const std::int64_t size = m_file.Size();
    if (size < m_sizeLimit)
        return;
    std::string content;
    if (!m_file.ReadAll(content))
        return;
    platform::AtomicFileWriter backup(platform::FilePath::Ansi(GetBackupPath()), 0644);
    if (backup.Write(content) && backup.Commit())
        m_file.Truncate(0);
}

void CFileLog::ReportWriteFailure(int error)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    WriteExceptionLog("CFileLog::WriteText() 写日志文件-" + GetLogPath() + "错误：" + SystemErrorText(error));
}

std::int32_t CFileLog::WriteText(const std::string &text)
{
    if (text.empty())
        return 0;
    std::unique_lock guard(m_fileLock, std::defer_lock);
    // The open check comes first, so a logger without a file returns at once instead of waiting
    // for the lock.
    if (m_open == 0 || !guard.try_lock_for(m_lockWait))
        return 0;
    RotateIfFull();
    errno = 0;
    // The old end is kept so that a partly written line can be cut off again.
    const std::int64_t end = m_file.Seek(0, SEEK_END);
    if (end < 0 || !m_file.Write(text))
    {
        // Read before Truncate, which may change errno.
        const int error = errno != 0 ? errno : EIO;
        // A line is written whole or not at all.
        if (end >= 0)
            m_file.Truncate(static_cast<std::uint64_t>(end));
        ReportWriteFailure(error);
        return 0;
    }
    // A success re-arms the report, so the next run of failures is logged once more.
    m_failureReported = false;
    return 1;
}
