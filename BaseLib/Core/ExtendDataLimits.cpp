/*
 * Keeps one process-wide limit in an atomic, so threads can read and change it without a lock.
 */
#include "BaseLib/Core/ExtendDataLimits.h"

#include <atomic>

namespace extenddata
{
namespace
{
std::atomic<std::uint32_t> g_itemLimit{kDefaultItemLimit};
}

std::uint32_t GetItemLimit()
{
    return g_itemLimit.load(std::memory_order_relaxed);
}

void SetItemLimit(std::uint32_t bytes)
{
    g_itemLimit.store(bytes, std::memory_order_relaxed);
}
} // namespace extenddata
