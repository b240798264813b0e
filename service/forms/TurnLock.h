#pragma once

// A lock taken in the order it was asked for: a request waits only for those that came before it, so a
// client sending one long request after another cannot keep another client's request waiting for more
// than the requests ahead of it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace formsservice
{
class TurnLock
{
public:
    void lock()
    {
        std::unique_lock guard(m_mutex);
        const std::uint64_t turn = m_next++;
        m_turnChanged.wait(guard, [&] { return m_serving == turn; });
    }
    void unlock()
    {
        {
            const std::lock_guard guard(m_mutex);
            ++m_serving;
        }
        m_turnChanged.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_turnChanged;
    std::uint64_t m_next = 0;
    std::uint64_t m_serving = 0;
};
} // namespace formsservice
