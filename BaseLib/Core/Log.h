#pragma once

// The operation log: entries written in two steps (the entry when an operation starts, its result when it
// ends or when waiting for the result times out), through a logger with a level.
//
// Every logger has one writer thread fed by a queue, so adding an entry never blocks the caller on the
// file and lines never interleave. Lines the logger could not write are counted (GetDroppedCount) and the
// first of a run is reported to the exception log.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefObject.h"

class CLog;
struct LogWriterState;

// The text between the fields of a log line.
extern const std::string g_logFieldSeparator;

struct stLogData : public CRefObject
{
    stLogData();
    ~stLogData() override;

    // Stores the result, wakes the writer and gives back the creator's reference.
    virtual void SetResult(const std::string &text);
    virtual void WriteResult() = 0;
    // 1 when the entry line was written, else 0.
    virtual std::int32_t WriteEntry() = 0;
    virtual void WriteEntryAndResult() = 0;

    void SetResultFlag(int flag) { SetResult(flag != 0 ? "正确" : "错误"); }
    static void SetResult(stLogData *entry, const std::string &text);
    static void SetResultFlag(stLogData *entry, int flag);

    // Keeps the logger with a reference.
    void SetLogger(CLog *logger);
    CLog *GetLogger() const { return m_logger; }
    // The result and whether one was set, read together.
    bool TakeResult(std::string &text);

    std::string m_parentId = "-1";
    std::string m_id;
    std::string m_kind = "1";
    std::string m_message;
    std::string m_location;
    // Milliseconds the writer waits for the result; -1 waits without limit.
    std::int32_t m_waitTime = -1;
    std::string m_time;

private:
    std::mutex m_resultLock;
    std::string m_result;
    bool m_resultSet = false;
    CLog *m_logger = nullptr;
};

struct stTextLogData : public stLogData
{
    stTextLogData() { m_waitTime = 60000; }

    void WriteResult() override;
    std::int32_t WriteEntry() override;
    void WriteEntryAndResult() override;
    virtual void FormatResultLine(std::string &line);
    virtual void FormatEntryLine(std::string &line);

protected:
    ~stTextLogData() override = default;
};

class CLog : public CBase
{
public:
    CLog();
    ~CLog() override;

    // Writes entry and result as one line.
    virtual void AddResultLog(stLogData *entry);
    // Writes the entry now and its result line once it is set or the entry's wait time has passed.
    virtual void AddLog(stLogData *entry);
    virtual std::int32_t InitInstance() = 0;
    // 1 when written, else 0.
    virtual std::int32_t WriteText(const std::string &text) = 0;

    std::int32_t GetLevel() const { return m_level; }
    void SetLevel(std::int32_t level) { m_level = level; }
    int IsLevelOn(std::int32_t level) const { return m_level >= level ? 1 : 0; }

    // CreateLogEntry, then AddLog when an entry was made.
    void AddLogEntry(std::int32_t level, stLogData *parent, const std::string &kind, const std::string &message,
                     const std::string &location);

    // WriteText, with a line that could not be written counted as dropped. Entries write through it.
    std::int32_t WriteLogLine(const std::string &line);

    // Waits until every queued line and every result set so far has been written.
    void Flush();
    // Lines that were due but could not be written.
    std::int64_t GetDroppedCount() const;

protected:
    // A class that implements WriteText calls this first in its destructor, so that the writer never
    // reaches a half-destroyed logger. Queued lines are written; results still awaited end as time-outs.
    void StopWriter();

private:
    friend struct stLogData;
    void Enqueue(stLogData *entry, bool withResult);
    void ResultArrived();

    std::shared_ptr<LogWriterState> m_writer;
    std::int32_t m_level = 1;
};

// A new entry with one reference for the caller, or null when the logger's level is below the level.
stTextLogData *CreateLogEntry(CLog *logger, std::int32_t level, stLogData *parent, const std::string &kind,
                              const std::string &message, const std::string &location);

// Appends "time    text" to the exception log, the last resort when logging itself fails.
void WriteExceptionLog(const std::string &text);
// The exception log's path: "exceptionerror.log" in the log folder of the running program.
std::string GetExceptionLogPath();
// The folder offered to file loggers: "FileLog" in the log folder of the running program; empty when
// that folder cannot be made.
void GetDefaultLogFolder(std::string &folder);
// "yyyy-mm-dd hh:mm:ss.mmm" of the current local time.
std::string FormatLogTime();
