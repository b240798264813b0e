/*
 * Writes the current local time as text and reads time texts back into time values, calendar
 * records or file times. The two functions that format the current time read the clock once per
 * call, so the fields in a text belong to one moment. The parsers share ReadTimeFields;
 * ParseFileTimeString goes through ParseSystemTimeString, adds a range check, converts local time
 * to UTC seconds and ends in TimeValueToFileTime. Calendar fields are local time, while time
 * values and file times are UTC.
 */
#include "BaseLib/BaseClass/BaseFunctionTime.h"

#include "Platform/Clock.h"

#include <cstdio>
#include <cstring>

namespace
{

// Fixed English names, whatever the locale. The months are indexed from 0 here but counted from 1
// in the clock record, hence the "- 1" at each use.
const char *const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char *const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600LL;
// A file time counts steps of 100 ns, ten million to the second.
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;

std::string Number(const char *format, int value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Pads to three digits: 7 gives "007", 45 gives "045".
std::string Milliseconds(int value)
{
    if (value >= 100)
        return Number("%d", value);
    if (value >= 10)
        return Number("0%d", value);
    if (value >= 1)
        return Number("00%d", value);
    return "000";
}

// Hours 0 and 12 both give 12; 13 gives 1.
int TwelveHour(int hour)
{
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

// One run of equal picture characters turned into its piece of text.
std::string FormatRun(const std::string &run, const platform::LocalTime &now)
{
    // The run holds at least one character, because FormatCurrentTime starts each run with the
    // character it stands on.
    const char letter = run[0];
    const size_t count = run.size();
    // Case matters: 'M' is the month and 'm' the minute, 'H' counts to 23 and 'h' to 12.
    switch (letter)
    {
    case 'y':
        if (count == 1)
            return Number("%d", now.year % 10);
        if (count == 2)
            return Number("%02d", now.year % 100);
        return Number("%04d", now.year);
    case 'M':
        if (count == 1)
            return Number("%d", now.month);
        if (count == 2)
            return Number("%02d", now.month);
        // Three letters give the short name, such as "Sep"; four or more give it in full.
        if (count == 3)
            return std::string(kMonthNames[now.month - 1], 3);
        return kMonthNames[now.month - 1];
    case 'd':
        if (count == 1)
            return Number("%d", now.day);
        if (count == 2)
            return Number("%02d", now.day);
        if (count == 3)
            return std::string(kDayNames[now.dayOfWeek], 3);
        return kDayNames[now.dayOfWeek];
    case 'h':
        return Number(count == 1 ? "%d" : "%02d", TwelveHour(now.hour));
    case 'H':
        return Number(count == 1 ? "%d" : "%02d", now.hour);
    case 'm':
        return Number(count == 1 ? "%d" : "%02d", now.minute);
    case 's':
        return Number(count == 1 ? "%d" : "%02d", now.second);
    case 'f':
        // At 7 ms "f" gives "7", while "ff" or longer gives "007".
        return count == 1 ? Number("%d", now.millisecond) : Milliseconds(now.millisecond);
    case 't':
        if (count == 1)
            return now.hour < 12 ? "A" : "P";
        return now.hour < 12 ? "AM" : "PM";
    default:
        // Other characters come back as the whole run, so "--" stays "--".
        return run;
    }
}

// The six fields read from a time text, or false when fewer than five items could be read.
bool ReadTimeFields(const char *text, int fields[6])
{
    if (text == nullptr)
        return false;
    // Fields the scan does not reach keep this 0, so a date alone means midnight.
    for (int i = 0; i < 6; ++i)
        fields[i] = 0;
    char separators[5] = {};
    // Numbers and separators alternate, so five items are year, mark, month, mark, day.
    // "2024-05-06 07:08" yields nine items and leaves the second at 0. The separators are read but
    // not compared with anything.
    const int read =
        std::sscanf(text, "%d%c%d%c%d%c%d%c%d%c%d", &fields[0], &separators[0], &fields[1], &separators[1], &fields[2],
                    &separators[2], &fields[3], &separators[3], &fields[4], &separators[4], &fields[5]);
    return read >= 5;
}

bool FieldsInRange(const SYSTEMTIME &value)
{
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it serves as an index into the table below. The fields are
    // unsigned, so a month read as -1 arrives as 65535 and fails the upper bound.
    if (value.wYear < 1601 || value.wYear > 30827 || value.wMonth < 1 || value.wMonth > 12)
        return false;
    int days = kDaysInMonth[value.wMonth - 1];
    // 29 February passes for 2024 and fails for 2023.
    if (value.wMonth == 2 && IsLeapYear(value.wYear))
        days = 29;
    return value.wDay >= 1 && value.wDay <= days && value.wHour < 24 && value.wMinute < 60 && value.wSecond < 60 &&
           value.wMilliseconds < 1000;
}

} // namespace

void FormatCurrentTime(std::string &text, const char *picture)
{
    text.clear();
    if (picture == nullptr || *picture == '\0')
        return;
    const platform::LocalTime now = platform::CurrentLocalTime();
    const size_t length = std::strlen(picture);
    size_t start = 0;
    // "yyyy-MM-dd" is cut into "yyyy", "-", "MM", "-" and "dd". There is no quoting, so a picture
    // letter inside a literal word is replaced as well.
    while (start < length)
    {
        size_t end = start + 1;
        while (end < length && picture[end] == picture[start])
            ++end;
        text += FormatRun(std::string(picture + start, end - start), now);
        start = end;
    }
}

void FormatCurrentTimeLiteral(std::string &text, int date, int time)
{
    const platform::LocalTime now = platform::CurrentLocalTime();
    char buffer[64];
    // The flags are compared with exactly 0 and 1; a flag of 2 ends in "NULL".
    if (date == 1 && time == 0)
        std::snprintf(buffer, sizeof buffer, "{d'%04d-%02d-%02d'}", now.year, now.month, now.day);
    else if (date == 0 && time == 1)
        std::snprintf(buffer, sizeof buffer, "{t'%02d:%02d:%02d.%03d'}", now.hour, now.minute, now.second,
                      now.millisecond);
    else if (date == 1 && time == 1)
        std::snprintf(buffer, sizeof buffer, "{ts'%04d-%02d-%02d %02d:%02d:%02d.%03d'}", now.year, now.month, now.day,
                      now.hour, now.minute, now.second, now.millisecond);
    else
        std::snprintf(buffer, sizeof buffer, "NULL");
    text = buffer;
}

void GetCurrentTimeStamp(std::string &text)
{
    text = platform::NextTimeStamp();
}

void FormatDateTime(std::time_t value, std::string &text)
{
    text = platform::FormatLocalTime(value, "%Y-%m-%d %H:%M:%S");
}

int ParseTimeString(const char *text, std::time_t &value)
{
    int fields[6];
    if (!ReadTimeFields(text, fields))
        return -1;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = fields[0] - 1900;
    tm.tm_mon = fields[1] - 1;
    tm.tm_mday = fields[2];
    tm.tm_hour = fields[3];
    tm.tm_min = fields[4];
    tm.tm_sec = fields[5];
    // A negative value makes mktime work out for itself whether daylight saving time applies.
    tm.tm_isdst = -1;
    // mktime carries surplus fields over instead of refusing them: 31 April becomes 1 May.
    // ParseFileTimeString rejects such a date.
    const std::time_t result = std::mktime(&tm);
    if (result == static_cast<std::time_t>(-1))
        return -1;
    value = result;
    return 0;
}

int ParseSystemTimeString(const char *text, SYSTEMTIME &value)
{
    value = SYSTEMTIME{};
    int fields[6];
    if (!ReadTimeFields(text, fields))
        return -1;
    // The week day and the milliseconds are not part of the text and stay 0 from the reset above.
    value.wYear = static_cast<uint16_t>(fields[0]);
    value.wMonth = static_cast<uint16_t>(fields[1]);
    value.wDay = static_cast<uint16_t>(fields[2]);
    value.wHour = static_cast<uint16_t>(fields[3]);
    value.wMinute = static_cast<uint16_t>(fields[4]);
    value.wSecond = static_cast<uint16_t>(fields[5]);
    return 0;
}

int ParseFileTimeString(const char *text, FILETIME &value)
{
    SYSTEMTIME fields;
    // The range check is needed here because ParseSystemTimeString accepts whatever numbers it
    // reads.
    if (ParseSystemTimeString(text, fields) != 0 || !FieldsInRange(fields))
        return -1;
    platform::LocalTime local;
    local.year = fields.wYear;
    local.month = fields.wMonth;
    local.day = fields.wDay;
    local.hour = fields.wHour;
    local.minute = fields.wMinute;
    local.second = fields.wSecond;
    const std::time_t utc = platform::LocalTimeToSeconds(local);
    // -1 is also the last second of 1969, a time that exists.
    if (utc == static_cast<std::time_t>(-1) && !(local.year == 1969 && local.month == 12 && local.day == 31))
        return -1;
    // The out value is first touched here, so a failure leaves it as it was.
    value = TimeValueToFileTime(utc);
    return 0;
}

int IsLeapYear(int year)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
}

FILETIME TimeValueToFileTime(std::time_t value)
{
    // Time value 0 becomes 116444736000000000 units, stored as high half 0x019DB1DE and low half
    // 0xD53E8000.
    const uint64_t units =
        static_cast<uint64_t>((static_cast<int64_t>(value) + kFileTimeEpochOffset) * kFileTimeUnitsPerSecond);
    return FILETIME{static_cast<uint32_t>(units & 0xFFFFFFFFu), static_cast<uint32_t>(units >> 32)};
}

std::time_t FileTimeToTimeValue(const FILETIME &value)
{
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
    const uint64_t units = (static_cast<uint64_t>(value.dwHighDateTime) << 32) | value.dwLowDateTime;
    // The integer division drops fractions of a second.
    return static_cast<std::time_t>(static_cast<int64_t>(units / kFileTimeUnitsPerSecond) - kFileTimeEpochOffset);
}
