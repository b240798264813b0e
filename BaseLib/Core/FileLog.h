#pragma once

// A logger that appends its lines to "<folder>/<name>.log". Once the file has reached the size limit, the
// next line first moves the content to the backup ("<name>bak.log", or "<name><17-digit time>.log" when
// time-stamped backups are on) and starts the file empty. A concrete logger names folder and file in
// PrepareLog; GetDefaultLogFolder (Log.h) offers a folder in the program's log folder.

#include <chrono>
#include <mutex>
#include <string>

#include "BaseLib/Core/Log.h"
#include "Platform/PlatformFile.h"

class CFileLog : public CLog
{
public:
    static constexpr std::int64_t kDefaultSizeLimit = 2097152;

    CFileLog() = default;
    ~CFileLog() override;

    // 1 when the log file is open.
    std::int32_t InitInstance() override;
    std::int32_t WriteText(const std::string &text) override;

    void SetTimeStampedBackup(int flag) { m_timeStampedBackup = flag; }
    void SetSizeLimit(std::int64_t bytes) { m_sizeLimit = bytes; }
    // How long a line waits for the file before it counts as dropped.
    void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }
    // Holds the file as a writer does, so that others wait for it (used to show the wait running out).
    std::timed_mutex &GetFileLock() { return m_fileLock; }
    std::string GetLogPath() const;
    std::string GetBackupPath() const;

protected:
    // Sets m_logFolder and m_logName; 0 stops InitInstance.
    virtual std::int32_t PrepareLog() = 0;

    std::string m_logName;
    std::string m_logFolder;

private:
    // With the file lock held: moves the content to the backup when the file is full.
    void RotateIfFull();
    void ReportWriteFailure(int error);

    platform::File m_file;
    int m_timeStampedBackup = 0;
    std::int64_t m_sizeLimit = kDefaultSizeLimit;
    std::timed_mutex m_fileLock;
    std::chrono::milliseconds m_lockWait{60000};
    std::int32_t m_open = 0;
    // Set after a failed write until one succeeds, so a full disk is reported once.
    bool m_failureReported = false;
};
