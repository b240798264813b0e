/*
 * Keeps the two process-wide reply limits in atomics, so that threads can read and change them
 * without a lock; setting zero or a negative number restores the default.
 */
#include "BaseLib/HttpClient/ReplyBounds.h"

#include <atomic>

namespace replybounds
{
namespace
{
// Relaxed order is enough, since each number stands alone.
std::atomic<std::int32_t> g_deadlineMs{kDefaultDeadlineMs};
std::atomic<std::int64_t> g_byteLimit{kDefaultByteLimit};
} // namespace

std::int32_t GetDeadlineMs()
{
    return g_deadlineMs.load(std::memory_order_relaxed);
}

void SetDeadlineMs(std::int32_t milliseconds)
{
    g_deadlineMs.store(milliseconds > 0 ? milliseconds : kDefaultDeadlineMs, std::memory_order_relaxed);
}

std::int64_t GetByteLimit()
{
    return g_byteLimit.load(std::memory_order_relaxed);
}

void SetByteLimit(std::int64_t bytes)
{
    g_byteLimit.store(bytes > 0 ? bytes : kDefaultByteLimit, std::memory_order_relaxed);
}
} // namespace replybounds
