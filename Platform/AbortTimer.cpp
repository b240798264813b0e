/*
 * Keeps armed timers in a map ordered by deadline, while one thread sleeps until the earliest is
 * due and then raises its flag. A timer arms itself on construction and disarms itself on
 * destruction, so the map points only to live timers. One mutex guards the map, the stop mark and
 * the expired marks; the flags are accessed atomically because their readers do not take it.
 */
#include "Platform/AbortTimer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform
{

// The one thread that raises the flags of the timers whose deadline passed, earliest first.
class AbortTimerThread
{
public:
    static AbortTimerThread &Shared()
    {
        static AbortTimerThread shared;
        return shared;
    }

    ~AbortTimerThread()
    {
        {
            // Under the lock, the mark cannot change between Run's test of it and its wait, where
            // the notification would be lost.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Arm(AbortTimer &timer)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The new thread waits for the mutex held here, so it first sees the map with this
            // timer in it.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_armed.emplace(timer.m_due, &timer);
        }
        // The new deadline may be earlier than the one the thread sleeps for.
        m_changed.notify_all();
    }

    void Disarm(AbortTimer &timer)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Timers can share a deadline, so the entry is told by its address; a timer that has fired
        // has none left.
        auto [first, last] = m_armed.equal_range(timer.m_due);
        for (auto entry = first; entry != last; ++entry)
        {
            if (entry->second == &timer)
            {
                m_armed.erase(entry);
                break;
            }
        }
    }

    bool Expired(const AbortTimer &timer)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return timer.m_expired;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping)
        {
            if (m_armed.empty())
            {
                m_changed.wait(lock);
                continue;
            }
            const auto earliest = m_armed.begin();
            // A copy: the entry may go while the lock is released.
            const std::chrono::steady_clock::time_point due = earliest->first;
            if (std::chrono::steady_clock::now() < due)
            {
                m_changed.wait_until(lock, due);
                // A change to the map, the stop mark or a spurious wake-up may have ended the
                // wait, so everything is examined afresh.
                continue;
            }
            earliest->second->m_expired = true;
            AbortTimer::Raise(earliest->second->m_flag);
            m_armed.erase(earliest);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<std::chrono::steady_clock::time_point, AbortTimer *> m_armed;
    bool m_stopping = false;
    std::thread m_thread;
};

AbortTimer::AbortTimer(int &flag, std::chrono::milliseconds timeout)
    : m_flag(flag), m_due(std::chrono::steady_clock::now() + timeout)
{
    // The members must be set by now: with a timeout of 0 the flag may be raised at once.
    AbortTimerThread::Shared().Arm(*this);
}

AbortTimer::~AbortTimer()
{
    AbortTimerThread::Shared().Disarm(*this);
}

bool AbortTimer::Expired() const
{
    return AbortTimerThread::Shared().Expired(*this);
}

void AbortTimer::Raise(int &flag)
{
    // Relaxed order is enough for the flag alone; it does not publish other data to the reader.
    std::atomic_ref<int>(flag).store(1, std::memory_order_relaxed);
}

bool AbortTimer::IsRaised(const int &flag)
{
    return std::atomic_ref<int>(const_cast<int &>(flag)).load(std::memory_order_relaxed) != 0;
}

} // namespace platform
