/*
 * Reads the current time through one replaceable source, converts between instants and local
 * calendar fields, and builds stamps from the clock and a shared counter. CurrentLocalTime and
 * NextTimeStamp go through Now, so an installed source governs them too. A mutex guards the
 * source, while the counter is a lone atomic.
 */
#include "Platform/Clock.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform
{

namespace
{

std::mutex g_clockMutex;
std::function<TimePoint()> g_clockSource;

// The stamp sequence of the whole process; every module that makes stamps shares it.
std::atomic<int> g_stampSequence{0};

constexpr int kStampSequenceLimit = 100000;

int TakeStampSequence()
{
    int current = g_stampSequence.load(std::memory_order_relaxed);
    int next;
    do
    {
        // After 99999 comes 0. When another thread got in first, the failed exchange reloads
        // current and next is worked out again, so each number is handed out once per round.
        next = current + 1 >= kStampSequenceLimit ? 0 : current + 1;
    } while (!g_stampSequence.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return current;
}

} // namespace

TimePoint Now()
{
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        // The source runs with the mutex held, so it must not call Now or SetClockSource itself.
        if (g_clockSource)
            return g_clockSource();
    }
    return std::chrono::system_clock::now();
}

void SetClockSource(std::function<TimePoint()> source)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clockSource = std::move(source);
}

bool ToLocalTm(std::time_t value, std::tm &out)
{
    return localtime_r(&value, &out) != nullptr;
}

LocalTime ToLocalTime(TimePoint instant)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(instant.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    int millisecond = static_cast<int>(sinceEpoch % 1000);
    // Division truncates towards zero, so instants before 1970 need a correction: -1 ms splits
    // into 0 and -1, which becomes second -1, millisecond 999.
    if (millisecond < 0)
    {
        millisecond += 1000;
        --seconds;
    }
    LocalTime fields;
    std::tm tm{};
    // A failed conversion answers the default fields, 1 January 1970.
    if (!ToLocalTm(seconds, tm))
        return fields;
    fields.year = tm.tm_year + 1900;
    fields.month = tm.tm_mon + 1;
    fields.day = tm.tm_mday;
    fields.hour = tm.tm_hour;
    fields.minute = tm.tm_min;
    fields.second = tm.tm_sec;
    fields.millisecond = millisecond;
    fields.dayOfWeek = tm.tm_wday;
    return fields;
}

LocalTime CurrentLocalTime()
{
    return ToLocalTime(Now());
}

std::time_t LocalTimeToSeconds(const LocalTime &fields)
{
    std::tm tm{};
    tm.tm_year = fields.year - 1900;
    tm.tm_mon = fields.month - 1;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = fields.second;
    // A negative value lets mktime decide whether summer time applies.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TimePoint FromLocalTime(const LocalTime &fields)
{
    return std::chrono::system_clock::from_time_t(LocalTimeToSeconds(fields)) +
           std::chrono::milliseconds(fields.millisecond);
}

std::string FormatLocalTime(std::time_t value, const char *picture)
{
    std::tm tm{};
    if (picture == nullptr || !ToLocalTm(value, tm))
        return {};
    char buffer[256];
    // strftime gives 0 when the text and its terminator do not fit the buffer, and the result is
    // then empty.
    const size_t length = std::strftime(buffer, sizeof buffer, picture, &tm);
    return std::string(buffer, length);
}

std::string NextTimeStamp()
{
    const LocalTime now = CurrentLocalTime();
    const int sequence = TakeStampSequence();
    char stamp[64];
    // 1 letter, 17 digits and 5 digits make 23 characters: 2 January 2024, 03:04:05.006 with
    // number 7 gives R2024010203040500600007.
    std::snprintf(stamp, sizeof stamp, "R%04d%02d%02d%02d%02d%02d%03d%05d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, now.millisecond, sequence);
    std::string text(stamp);
    if (text.size() > 23)
        text.resize(23);
    return text;
}

} // namespace platform
