/*
 * Checks how times are written, stamped and read back. ScopedClock replaces the current time
 * during the writing and stamp tests, so that their texts can be compared exactly. The reading
 * tests go from text to a value and compare it with fields or with the text written from it, which
 * keeps them independent of the machine's time zone. The stamp counter and the last error are
 * shared by the whole process, so tests make no assumption about the counter's starting number.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "Platform/Clock.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{

// 2020-02-13 (a Thursday) 09:05:07.045 local time.
platform::LocalTime Morning()
{
    // No weekday is set here, so the "Thu" expected from the pictures has to come from the date.
    return {.year = 2020, .month = 2, .day = 13, .hour = 9, .minute = 5, .second = 7, .millisecond = 45};
}

platform::LocalTime Evening()
{
    // The hour lies after noon to tell 12-hour from 24-hour forms, and zero milliseconds show the
    // padding.
    platform::LocalTime fields = Morning();
    fields.hour = 21;
    fields.millisecond = 0;
    return fields;
}

std::string Format(const char *picture)
{
    // The old content must be gone afterwards, even for a null or empty picture.
    std::string text = "old";
    FormatCurrentTime(text, picture);
    return text;
}

struct PictureCase
{
    const char *picture;
    const char *morning;
    const char *evening;
};

TEST(BaseFunctionTimeTest, PicturesAreWrittenRunByRun)
{
    // A run of one letter is one field, and its length picks the form: for 2020, "y" gives 0, "yy"
    // gives 20 and longer runs the full year. Runs beyond the longest form act like that form.
    // Letters without a meaning, such as the capital "SS", are copied. "f" is unpadded, while "ff"
    // already gives three digits.
    const PictureCase cases[] = {
        {"yyyyMMddHHmmssff", "20200213090507045", "20200213210507000"},
        {"yyyy-MM-dd HH:mm:SS.ss", "2020-02-13 09:05:SS.07", "2020-02-13 21:05:SS.07"},
        {"h:m tt", "9:5 AM", "9:5 PM"},
        {"hh H HH t", "09 9 09 A", "09 21 21 P"},
        {"y yy yyy yyyyy", "0 20 2020 2020", "0 20 2020 2020"},
        {"M MMM MMMM MMMMM", "2 Feb February February", "2 Feb February February"},
        {"d ddd dddd", "13 Thu Thursday", "13 Thu Thursday"},
        {"s f fff", "7 45 045", "7 0 000"},
        {"[x]", "[x]", "[x]"},
    };
    for (const PictureCase &test : cases)
    {
        {
            // The blocks end the life of the morning clock before the evening one is set up.
            platform::ScopedClock clock(Morning());
            EXPECT_EQ(Format(test.picture), test.morning) << test.picture;
        }
        {
            platform::ScopedClock clock(Evening());
            EXPECT_EQ(Format(test.picture), test.evening) << test.picture;
        }
    }
}

TEST(BaseFunctionTimeTest, NullOrEmptyPictureGivesEmptyText)
{
    EXPECT_EQ(Format(nullptr), "");
    EXPECT_EQ(Format(""), "");
}

TEST(BaseFunctionTimeTest, MillisecondsHaveThreeDigits)
{
    const std::pair<int, const char *> cases[] = {{0, "000"}, {5, "005"}, {45, "045"}, {999, "999"}};
    for (const auto &[millisecond, expected] : cases)
    {
        platform::LocalTime fields = Morning();
        fields.millisecond = millisecond;
        platform::ScopedClock clock(fields);
        EXPECT_EQ(Format("ff"), expected);
    }
}

TEST(BaseFunctionTimeTest, OdbcLiterals)
{
    platform::ScopedClock clock(Morning());
    const struct
    {
        int date;
        int time;
        const char *expected;
    } cases[] = {
        {1, 1, "{ts'2020-02-13 09:05:07.045'}"},
        {1, 0, "{d'2020-02-13'}"},
        {0, 1, "{t'09:05:07.045'}"},
        {0, 0, "NULL"},
        {2, 1, "NULL"},
    };
    for (const auto &test : cases)
    {
        std::string text;
        FormatCurrentTimeLiteral(text, test.date, test.time);
        EXPECT_EQ(text, test.expected);
    }
}

TEST(BaseFunctionTimeTest, StampsCountUpAndWrapAfterTheLastNumber)
{
    platform::ScopedClock clock(Morning());
    std::string first;
    GetCurrentTimeStamp(first);
    // The 23 characters are the R, 17 digits of date and time down to the millisecond, and a
    // five-digit counter.
    ASSERT_EQ(first.size(), 23u);
    EXPECT_EQ(first.substr(0, 18), "R20200213090507045");
    const int start = std::stoi(first.substr(18));
    std::string stamp;
    for (int i = 1; i <= 100000; ++i)
    {
        GetCurrentTimeStamp(stamp);
        // The counter runs from 00000 to 99999. With the clock standing still, 100000 further
        // calls lead back to the first stamp, so stamps are unique only within that many calls per
        // millisecond.
        const int expected = (start + i) % 100000;
        // The digits are compared only at the first step, at the wrap and at the end, which covers
        // the places where counting could go wrong.
        if (i == 1 || stamp.substr(18) == "00000" || i == 100000)
        {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%05d", expected);
            EXPECT_EQ(stamp.substr(18), digits) << i;
        }
    }
    EXPECT_EQ(stamp, first);
}

TEST(BaseFunctionTimeTest, StampsOfTwoThreadsNeverMeet)
{
    platform::ScopedClock clock(Morning());
    // Both threads together draw 40000 stamps, fewer than the 100000 before the counter repeats.
    // With the clock fixed, a duplicate can therefore come only from two threads getting the same
    // number.
    constexpr int kPerThread = 20000;
    std::vector<std::string> left(kPerThread), right(kPerThread);
    auto fill = [](std::vector<std::string> &stamps) {
        for (std::string &stamp : stamps)
            GetCurrentTimeStamp(stamp);
    };
    // std::ref is needed because std::thread copies its arguments; each thread fills its own
    // vector, so the stamp function is the only thing they share.
    std::thread a(fill, std::ref(left));
    std::thread b(fill, std::ref(right));
    a.join();
    b.join();
    std::set<std::string> all(left.begin(), left.end());
    all.insert(right.begin(), right.end());
    EXPECT_EQ(all.size(), 2u * kPerThread);
}

TEST(BaseFunctionTimeTest, DateTimeTextOfTimeValue)
{
    // The value is built from local fields and written as local time again, so the zone cancels
    // out; the 45 milliseconds do not appear.
    const std::time_t value = std::chrono::system_clock::to_time_t(platform::FromLocalTime(Morning()));
    std::string text;
    FormatDateTime(value, text);
    EXPECT_EQ(text, "2020-02-13 09:05:07");
}

TEST(BaseFunctionTimeTest, TimeTextsAreRead)
{
    std::time_t value = 0;
    ASSERT_EQ(ParseTimeString("2020-02-13 09:05:07", value), 0);
    std::string text;
    FormatDateTime(value, text);
    EXPECT_EQ(text, "2020-02-13 09:05:07");

    // Slashes are accepted as well, and a missing time of day means midnight.
    ASSERT_EQ(ParseTimeString("2020/02/13", value), 0);
    FormatDateTime(value, text);
    EXPECT_EQ(text, "2020-02-13 00:00:00");

    // Refused texts leave the value alone, so a caller's default survives.
    std::time_t untouched = 42;
    EXPECT_EQ(ParseTimeString(nullptr, untouched), -1);
    EXPECT_EQ(ParseTimeString("2020-02", untouched), -1);
    EXPECT_EQ(ParseTimeString("abc", untouched), -1);
    EXPECT_EQ(untouched, 42);
}

TEST(BaseFunctionTimeTest, SystemTimeFieldsAreRead)
{
    SYSTEMTIME value;
    ASSERT_EQ(ParseSystemTimeString("2020-02-13T09:05:07", value), 0);
    EXPECT_EQ(value.wYear, 2020);
    EXPECT_EQ(value.wMonth, 2);
    EXPECT_EQ(value.wDay, 13);
    EXPECT_EQ(value.wHour, 9);
    EXPECT_EQ(value.wMinute, 5);
    EXPECT_EQ(value.wSecond, 7);
    // The weekday is not worked out from the date: the field is 0 although the day is a Thursday.
    EXPECT_EQ(value.wDayOfWeek, 0);
    EXPECT_EQ(value.wMilliseconds, 0);
    EXPECT_EQ(ParseSystemTimeString("13", value), -1);
    // Unlike ParseTimeString, a failure here clears what the successful call had stored.
    EXPECT_EQ(value.wYear, 0);
}

TEST(BaseFunctionTimeTest, FileTimeIsUtcOfTheLocalTime)
{
    FILETIME value{};
    ASSERT_EQ(ParseFileTimeString("2020-02-13 09:05:07", value), 0);
    const std::time_t expected = std::chrono::system_clock::to_time_t(platform::FromLocalTime(Morning()));
    EXPECT_EQ(FileTimeToTimeValue(value), expected);
    const uint64_t units = (static_cast<uint64_t>(value.dwHighDateTime) << 32) | value.dwLowDateTime;
    // A file time counts units of 100 nanoseconds from 1601, a time value seconds from 1970. The
    // seconds between the two starting points are added first, then the sum is multiplied by the
    // 10000000 units in a second.
    EXPECT_EQ(units, (static_cast<uint64_t>(expected) + 11644473600ull) * 10000000ull);
    // A month 13 and a 29 February outside a leap year are refused, not carried over into the next
    // month or year.
    EXPECT_EQ(ParseFileTimeString("2020-13-01", value), -1);
    EXPECT_EQ(ParseFileTimeString("2019-02-29", value), -1);
    EXPECT_EQ(ParseFileTimeString(nullptr, value), -1);
}

TEST(BaseFunctionTimeTest, LeapYears)
{
    EXPECT_EQ(IsLeapYear(2020), 1);
    // 2000 is divisible by 400 and so is a leap year; 1900 is divisible by 100 but not by 400 and
    // is none.
    EXPECT_EQ(IsLeapYear(2000), 1);
    EXPECT_EQ(IsLeapYear(1900), 0);
    EXPECT_EQ(IsLeapYear(2019), 0);
}

TEST(BaseFunctionStateTest, LastErrorTextIsHandedOutOnce)
{
    SetLastErrorText("文件不存在");
    std::string text;
    TakeLastErrorText(text);
    EXPECT_EQ(text, "文件不存在");
    // The first take emptied the store, so an old error cannot be mistaken for that of a later
    // call. The numeric cause below behaves the same way, with 0 for none.
    TakeLastErrorText(text);
    EXPECT_EQ(text, "");
    SetLastFileErrorCause(2);
    EXPECT_EQ(TakeLastFileErrorCause(), 2);
    EXPECT_EQ(TakeLastFileErrorCause(), 0);
    EXPECT_EQ(GetListSeparator(), "\xA1\xA2");
}

} // namespace
