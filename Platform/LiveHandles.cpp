/*
 * Draws handle values from one process-wide counter.
 */
#include "Platform/LiveHandles.h"

#include <atomic>

uintptr_t platform::NewHandleValue()
{
    static std::atomic<uintptr_t> next{1};
    // One atomic step, so concurrent callers get different values.
    return next.fetch_add(1);
}
