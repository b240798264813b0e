#pragma once

// Raises a flag when a deadline passes: the way to stop work that only looks at a flag now and then, such
// as the PDF engine's drawing, which gives up once its cookie's abort field is set. One timer thread,
// started on first use, serves every timer of the process, so a timer costs no thread of its own.

#include <chrono>

namespace platform
{

class AbortTimer
{
public:
    // Sets flag to 1 once timeout has passed, unless the timer is gone first.
    AbortTimer(int &flag, std::chrono::milliseconds timeout);
    // Once it returns, the flag is no longer touched.
    ~AbortTimer();
    AbortTimer(const AbortTimer &) = delete;
    AbortTimer &operator=(const AbortTimer &) = delete;

    // Whether the deadline passed and the flag was raised for it.
    bool Expired() const;

    // Sets a flag that another thread reads while it works, from any thread.
    static void Raise(int &flag);
    static bool IsRaised(const int &flag);

private:
    friend class AbortTimerThread;
    int &m_flag;
    std::chrono::steady_clock::time_point m_due;
    bool m_expired = false; // under the timer thread's lock
};

} // namespace platform
