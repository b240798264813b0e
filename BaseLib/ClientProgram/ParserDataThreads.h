#pragma once

// The data threads of one page's parser. Each job runs on a std::thread of its own; its result is brought
// to the page's thread by a queued call. The threads hold only a weak reference to this state, so a job
// that finishes after its parser has closed is dropped on the data thread and never delivered. Closing
// aborts the transfers of running jobs, waits a short while for them and leaves any thread still busy to
// end by itself (no thread is killed), after the job has let go of the page's objects on the page's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/RefPtr.h"

class CBase;

class CParserDataThreads : public std::enable_shared_from_this<CParserDataThreads>
{
public:
    using Procedure = void (*)(CBase *job);
    // Runs a function on the page's thread.
    using Poster = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds kLockWait{10000};
    static constexpr std::chrono::milliseconds kEndWait{1000};

    // The lock wait bounds every wait for the table's lock; a job whose report cannot get it in time is
    // not delivered.
    explicit CParserDataThreads(Poster poster, std::chrono::milliseconds lockWait = kLockWait);

    // 0 started; -1 when closing, the lock is not had in time or no thread can be made.
    int Start(Procedure procedure, CBase *job);
    // On the data thread: hands the job to the page's thread unless closing. Its entry counts as reported.
    void Finished(CAsyncJob *job);
    // Aborts running transfers, waits up to kEndWait for the threads, refuses every later job.
    void Close();
    bool IsClosing();
    std::size_t RunningCount();

protected:
    // Tests hold it to see what a lock that is not had in time does.
    std::timed_mutex &Lock() { return m_lock; }

private:
    struct Entry
    {
        // A thread nobody joined (its report or the close did not get the lock in time) ends by itself.
        ~Entry()
        {
            if (thread.joinable())
                thread.detach();
        }
        RefPtr<CBase> job;
        std::thread thread;
        bool ended = false;
        bool reported = false;
    };
    static void Run(std::weak_ptr<CParserDataThreads> owner, std::shared_ptr<Entry> entry, Procedure procedure);
    void Deliver(const RefPtr<CAsyncJob> &job);

    Poster m_poster;
    const std::chrono::milliseconds m_lockWait;
    std::timed_mutex m_lock;
    std::condition_variable_any m_ended;
    // Also set when Close cannot take the lock in time, so it is read and written without it.
    std::atomic<bool> m_closing{false};
    std::vector<std::shared_ptr<Entry>> m_entries;
    // The size of the list above as last changed under the lock: counting needs no lock, so it never waits.
    std::atomic<std::size_t> m_running{0};
};
