#pragma once

// The wall clock of the suite. Everything that shows or stamps the current time reads it here, so a
// test can pin the time to a known instant. Local calendar fields follow the process's time zone (TZ).

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace platform
{

using TimePoint = std::chrono::system_clock::time_point;

// Local calendar fields with milliseconds; month 1..12, day of week 0 (Sunday)..6.
struct LocalTime
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4;
};

// The current instant: the system clock, or the source a test installed.
TimePoint Now();

// Replaces the clock; an empty function brings the system clock back.
void SetClockSource(std::function<TimePoint()> source);

// The current local time as calendar fields (one reading of the clock).
LocalTime CurrentLocalTime();
LocalTime ToLocalTime(TimePoint instant);
// The instant at which the local clock showed these fields (day of week is ignored).
TimePoint FromLocalTime(const LocalTime &fields);
// The whole seconds of local time fields (milliseconds and weekday aside), as mktime gives them:
// -1 also when the fields name no time it can give.
std::time_t LocalTimeToSeconds(const LocalTime &fields);

// The broken-down local time of a time value (seconds since 1970 UTC); false when it cannot be converted.
bool ToLocalTm(std::time_t value, std::tm &out);

// strftime of the local time of a time value in the "C" locale; empty when it cannot be converted.
std::string FormatLocalTime(std::time_t value, const char *picture);

// A process-wide unique stamp: "R", the local time as 17 digits (year to milliseconds) and a five-digit
// sequence number that wraps after 99999. Safe to call from any thread: no two calls share a number.
std::string NextTimeStamp();

// For tests that pin the clock: installs a source for the life of the object.
class ScopedClock
{
public:
    explicit ScopedClock(std::function<TimePoint()> source) { SetClockSource(std::move(source)); }
    // A clock that stands still at the given local time.
    explicit ScopedClock(const LocalTime &fixed)
    {
        const TimePoint instant = FromLocalTime(fixed);
        SetClockSource([instant] { return instant; });
    }
    ~ScopedClock() { SetClockSource({}); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace platform
