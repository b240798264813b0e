/*
 * Queues log entries and writes them on a separate thread, as an entry line with a result line
 * later, or as both in one. AddLog and AddResultLog put an entry into the shared LogWriterState.
 * RunWriter takes it out and calls its write methods, which format a line and hand it through
 * CLog::WriteLogLine to WriteText. An entry from AddLog then waits in a list for SetResult or its
 * deadline. One lock guards queue, list and counters, and the writer lets it go while an entry
 * writes.
 */
#include "BaseLib/Core/Log.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>
#include <vector>

#include "BaseLib/BaseClass/BaseFunctionText.h"
#include "BaseLib/Core/RefPtr.h"
#include "Platform/Clock.h"

const std::string g_logFieldSeparator = "    ";

using SteadyClock = std::chrono::steady_clock;

// What the writer thread shares with its logger. The thread keeps it alive, so a logger that goes away
// while the thread still runs only clears the logger pointer.
struct LogWriterState
{
    struct Job
    {
        RefPtr<stLogData> entry;
        bool withResult = false;
    };
    struct Waiting
    {
        RefPtr<stLogData> entry;
        SteadyClock::time_point deadline;
        bool limited = false;
    };

    std::mutex lock;
    std::condition_variable wake;
    // Signalled when the writer has gone through its queue and its waiting list; Flush sleeps on
    // it.
    std::condition_variable idle;
    std::deque<Job> jobs;
    std::vector<Waiting> waiting;
    CLog *logger = nullptr;
    bool stopping = false;
    // True while the writer works on entries it has already taken out of jobs or waiting, which
    // Flush could not notice otherwise.
    bool busy = false;
    // Results announced since the last scan of the waiting list; Flush holds out while it is not
    // zero.
    int resultsArrived = 0;
    std::int64_t dropped = 0;
    bool inDropRun = false;
    std::thread thread;

    // Called with the lock held, around each line the writer could or could not write.
    void Count(bool written)
    {
        // Failed, failed, written, failed gives 3 dropped lines but 2 reports, because a written
        // line ends the run.
        if (written)
        {
            inDropRun = false;
            return;
        }
        ++dropped;
        if (!inDropRun)
            WriteExceptionLog("CLog 日志行未能写入，已计入丢失行数");
        inDropRun = true;
    }
};

namespace
{
// A round empties the queue, writes the results that are due, and sleeps only when neither left
// anything to do.
void RunWriter(std::shared_ptr<LogWriterState> state)
{
    std::unique_lock guard(state->lock);
    while (true)
    {
        // Lines are written without the lock so that callers never wait for the file.
        while (!state->jobs.empty() && state->logger != nullptr)
        {
            LogWriterState::Job job = std::move(state->jobs.front());
            state->jobs.pop_front();
            state->busy = true;
            // The entry's write method comes back to WriteLogLine, which takes this same lock, so
            // holding it here would deadlock.
            guard.unlock();
            bool written = true;
            if (job.withResult)
                job.entry->WriteEntryAndResult();
            else
                written = job.entry->WriteEntry() != 0;
            // An entry is let go without the lock: its last reference may hold the logger's last one.
            const bool awaitsResult = written && !job.withResult;
            // Releasing the logger here runs ~CLog on this thread, and StopWriter takes the same
            // lock. An entry whose line failed gets no result line either.
            if (!awaitsResult)
                job.entry.Reset();
            guard.lock();
            state->busy = false;
            if (awaitsResult)
            {
                // A negative wait leaves limited false, so its deadline is ignored. 60000 sets the
                // deadline one minute after the entry line was written, not after the entry was
                // made.
                const std::int32_t wait = job.entry->m_waitTime;
                state->waiting.push_back({std::move(job.entry),
                                          SteadyClock::now() + std::chrono::milliseconds(wait < 0 ? 0 : wait),
                                          wait >= 0});
            }
        }

        // Results that arrived, and waits that ran out (all of them when the writer stops).
        const auto now = SteadyClock::now();
        std::vector<RefPtr<stLogData>> due;
        for (auto it = state->waiting.begin(); it != state->waiting.end();)
        {
            // Only the flag matters here; WriteResult reads the text again, so a result set just
            // after the deadline can still be the one written.
            std::string result;
            const bool done = it->entry->TakeResult(result) || (it->limited && it->deadline <= now) || state->stopping;
            if (done)
            {
                due.push_back(std::move(it->entry));
                it = state->waiting.erase(it);
            }
            else
                ++it;
        }
        // Cleared under the same hold of the lock as the scan. A result set meanwhile is counted
        // once the lock is free and leads to another round.
        state->resultsArrived = 0;
        if (!due.empty() && state->logger != nullptr)
        {
            state->busy = true;
            guard.unlock();
            for (RefPtr<stLogData> &entry : due)
                entry->WriteResult();
            // The last reference to an entry may hold the last reference to the logger.
            due.clear();
            guard.lock();
            state->busy = false;
            // Entries and results may have come in while the lock was free, so the queue is looked
            // at again before stopping or sleeping.
            continue;
        }
        // While there is a logger, a stop first lets the queue run empty; without one nothing more
        // can be written.
        if (state->stopping && (state->jobs.empty() || state->logger == nullptr))
            break;
        state->idle.notify_all();
        if (state->jobs.empty() && state->resultsArrived == 0 && !state->stopping)
        {
            // Finds the nearest deadline to sleep until; max() left unchanged means that no
            // waiting entry has a limit.
            SteadyClock::time_point next = SteadyClock::time_point::max();
            for (const auto &waiting : state->waiting)
                if (waiting.limited && waiting.deadline < next)
                    next = waiting.deadline;
            if (next == SteadyClock::time_point::max())
                state->wake.wait(guard);
            else
                state->wake.wait_until(guard, next);
        }
    }
    state->waiting.clear();
    state->jobs.clear();
    state->idle.notify_all();
}
} // namespace

// Entries.

stLogData::stLogData() : m_time(FormatLogTime())
{
    // The id exists from construction, so a child entry can name this one as its parent before its
    // line is written.
    CreateGuidString(m_id);
}

stLogData::~stLogData()
{
    if (m_logger != nullptr)
        m_logger->Release();
}

void stLogData::SetLogger(CLog *logger)
{
    // The new reference comes first: setting the same logger again could otherwise destroy it in
    // between.
    if (logger != nullptr)
        logger->AddRef();
    if (m_logger != nullptr)
        m_logger->Release();
    m_logger = logger;
}

void stLogData::SetResult(const std::string &text)
{
    {
        // Held only for the store. The writer takes the state lock and then this one, so calling
        // ResultArrived with it held could deadlock.
        std::lock_guard guard(m_resultLock);
        m_result = text;
        m_resultSet = true;
    }
    if (m_logger != nullptr)
        m_logger->ResultArrived();
    // This may delete the entry, so nothing may touch it afterwards. A creator with one reference
    // sets the result once.
    Release();
}

bool stLogData::TakeResult(std::string &text)
{
    // Copies the result and leaves it in place, so it can be asked for repeatedly.
    std::lock_guard guard(m_resultLock);
    text = m_result;
    return m_resultSet;
}

void stLogData::SetResult(stLogData *entry, const std::string &text)
{
    if (entry != nullptr)
        entry->SetResult(text);
}

void stLogData::SetResultFlag(stLogData *entry, int flag)
{
    if (entry != nullptr)
        entry->SetResultFlag(flag);
}

void stTextLogData::FormatEntryLine(std::string &line)
{
    const std::string &s = g_logFieldSeparator;
    line = m_parentId + s + m_kind + s + m_id + s + m_time + s + m_location + s + m_message + "\r\n";
}

void stTextLogData::FormatResultLine(std::string &line)
{
    std::string result;
    TakeResult(result);
    const std::string &s = g_logFieldSeparator;
    // Begins with the id, the third field of the entry line, which ties the two lines together. An
    // empty result comes out as the time-out text.
    line = m_id + s + "->" + s + (result.empty() ? std::string("等待超时") : result) + "\r\n";
}

std::int32_t stTextLogData::WriteEntry()
{
    // With 0 the writer lets the entry go instead of waiting for its result.
    if (GetLogger() == nullptr)
        return 0;
    std::string line;
    FormatEntryLine(line);
    return GetLogger()->WriteLogLine(line);
}

void stTextLogData::WriteResult()
{
    if (GetLogger() == nullptr)
        return;
    std::string line;
    FormatResultLine(line);
    GetLogger()->WriteLogLine(line);
}

void stTextLogData::WriteEntryAndResult()
{
    if (GetLogger() == nullptr)
        return;
    std::string result;
    TakeResult(result);
    const std::string &s = g_logFieldSeparator;
    const std::string line = m_parentId + s + m_kind + s + m_id + s + m_time + s + m_location + s + m_message + s +
                             "->" + s + result + "\r\n";
    GetLogger()->WriteLogLine(line);
}

// The logger.

CLog::CLog() : m_writer(std::make_shared<LogWriterState>())
{
    // Set before the thread starts. The writer reaches WriteText only through queued entries, so
    // the derived class need not be built yet.
    m_writer->logger = this;
    m_writer->thread = std::thread(RunWriter, m_writer);
}

CLog::~CLog()
{
    StopWriter();
}

void CLog::StopWriter()
{
    std::shared_ptr<LogWriterState> state = m_writer;
    // A later call finds the thread joined or detached and returns, so a derived destructor and
    // ~CLog can both call this.
    if (!state->thread.joinable())
        return;
    if (state->thread.get_id() == std::this_thread::get_id())
    {
        // The writer released the logger's last reference: it ends on its own once it sees the flag.
        std::lock_guard guard(state->lock);
        state->stopping = true;
        state->logger = nullptr;
        // A thread cannot join itself; the state lives on through the thread's own shared pointer.
        state->thread.detach();
        return;
    }
    {
        std::lock_guard guard(state->lock);
        state->stopping = true;
    }
    state->wake.notify_all();
    // Joined without the lock, which the writer needs to finish its queue.
    state->thread.join();
    std::lock_guard guard(state->lock);
    state->logger = nullptr;
}

void CLog::Enqueue(stLogData *entry, bool withResult)
{
    if (entry == nullptr)
        return;
    // Comes before queueing because WriteEntry writes nothing without a logger. The reference also
    // keeps the logger alive as long as the entry.
    entry->SetLogger(this);
    {
        std::lock_guard guard(m_writer->lock);
        // Once this is set the writer may already be gone, so the entry is counted as dropped
        // instead of queued.
        if (m_writer->stopping)
        {
            m_writer->Count(false);
            return;
        }
        m_writer->jobs.push_back({KeepRef(entry), withResult});
    }
    m_writer->wake.notify_all();
}

void CLog::AddLog(stLogData *entry)
{
    Enqueue(entry, false);
}

void CLog::AddResultLog(stLogData *entry)
{
    Enqueue(entry, true);
}

void CLog::ResultArrived()
{
    {
        std::lock_guard guard(m_writer->lock);
        ++m_writer->resultsArrived;
    }
    m_writer->wake.notify_all();
}

std::int32_t CLog::WriteLogLine(const std::string &line)
{
    // Written before the lock is taken, so threads adding entries do not wait behind the file.
    const std::int32_t written = WriteText(line);
    std::lock_guard guard(m_writer->lock);
    m_writer->Count(written != 0);
    return written;
}

void CLog::Flush()
{
    // Must not be called from WriteText on the writer thread, where busy stays true until that
    // call returns. Entries still without a result do not hold it up.
    std::unique_lock guard(m_writer->lock);
    m_writer->idle.wait(guard, [this] {
        const LogWriterState &state = *m_writer;
        if (state.stopping)
            return true;
        if (!state.jobs.empty() || state.busy || state.resultsArrived != 0)
            return false;
        for (const auto &waiting : state.waiting)
        {
            std::string result;
            // A result can be set a moment before ResultArrived counts it, so the entries
            // themselves are asked too.
            if (waiting.entry->TakeResult(result))
                return false;
        }
        return true;
    });
}

std::int64_t CLog::GetDroppedCount() const
{
    std::lock_guard guard(m_writer->lock);
    return m_writer->dropped;
}

void CLog::AddLogEntry(std::int32_t level, stLogData *parent, const std::string &kind, const std::string &message,
                       const std::string &location)
{
    if (stTextLogData *entry = CreateLogEntry(this, level, parent, kind, message, location))
    {
        AddLog(entry);
        // The creator's reference: nobody sets a result for an entry made here.
        entry->Release();
    }
}

stTextLogData *CreateLogEntry(CLog *logger, std::int32_t level, stLogData *parent, const std::string &kind,
                              const std::string &message, const std::string &location)
{
    // With the logger's level at 1, level 1 makes an entry and level 2 gives null.
    if (logger == nullptr || logger->IsLevelOn(level) == 0)
        return nullptr;
    auto *entry = new stTextLogData;
    entry->m_parentId = parent != nullptr ? parent->m_id : "-1";
    entry->m_kind = kind;
    entry->m_message = message;
    entry->m_location = location;
    return entry;
}

std::string FormatLogTime()
{
    const platform::LocalTime now = platform::CurrentLocalTime();
    // The format needs 23 characters and the closing zero.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond);
    return text;
}
