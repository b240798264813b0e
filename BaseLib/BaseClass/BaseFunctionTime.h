#pragma once

// Time texts and unique stamps of the base utility functions. A time value is seconds since
// 1970-01-01 00:00 UTC, shown in local time. The current time comes from platform::Now(), which
// tests can pin.

#include <cstdint>
#include <ctime>
#include <string>

// Calendar fields as the original platform's system time record keeps them.
struct SYSTEMTIME
{
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// A 64-bit count of 100 ns units since 1601-01-01 UTC, split in two halves.
struct FILETIME
{
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// The current local time written by a picture of runs such as "yyyy", "MM", "dd", "HH", "mm", "ss",
// "ff" (milliseconds), "tt"; other characters are copied. A null or empty picture gives "".
void FormatCurrentTime(std::string &text, const char *picture);

// The current local time as an ODBC literal: {d'...'} (1, 0), {t'...'} (0, 1), {ts'...'} (1, 1),
// "NULL" for any other pair of flags.
void FormatCurrentTimeLiteral(std::string &text, int date, int time);

// "R", the local time as 17 digits and a five-digit process-wide sequence number: 23 characters,
// unique within the process for 100000 calls. Safe from any thread.
void GetCurrentTimeStamp(std::string &text);

// The time value as "%Y-%m-%d %H:%M:%S" in local time.
void FormatDateTime(std::time_t value, std::string &text);

// Read "year?month?day?hour?minute?second" (any one separator character between the fields); a date
// alone is enough, missing fields are 0. 0, or -1 when the text is null or too short; the out value
// is written only on success.
int ParseTimeString(const char *text, std::time_t &value);
int ParseSystemTimeString(const char *text, SYSTEMTIME &value);
// The same, taken as local time and turned into a UTC file time; -1 also for fields out of range.
int ParseFileTimeString(const char *text, FILETIME &value);

// 1 for a leap year of the Gregorian calendar, else 0.
int IsLeapYear(int year);

// Conversions between time values and file times (for the file functions).
FILETIME TimeValueToFileTime(std::time_t value);
std::time_t FileTimeToTimeValue(const FILETIME &value);
