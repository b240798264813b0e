#include <atomic>
#include <cstdio>

#include "BaseLib/Database/OdbcDatabase.h"
#include "Platform/Clock.h"

namespace
{
std::atomic<std::int32_t> g_timeStampCounter{0};
constexpr std::int32_t kCounterLimit = 100000;
} // namespace

std::int32_t GenerateTimeStampID(std::string &id)
{
    // Each caller takes its own counter value, so ids made within one hundredth of a second still differ.
    std::int32_t counter = g_timeStampCounter.load();
    while (!g_timeStampCounter.compare_exchange_weak(counter, counter + 1 >= kCounterLimit ? 0 : counter + 1))
    {
    }
    const platform::LocalTime now = platform::CurrentLocalTime();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%02d%05d", now.year % 10000, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond / 10, counter);
    id = text;
    return 1;
}
