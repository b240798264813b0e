/*
 * Checks the conversion of local time to and from the clock's own form, the pinning of the current
 * time for a scope, and the version and variant bits of new GUIDs.
 */
#include "Platform/Clock.h"
#include "Platform/Guid.h"

#include <gtest/gtest.h>

namespace
{

TEST(ClockTest, LocalFieldsRoundTrip)
{
    const platform::LocalTime fields{
        .year = 2021, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 58, .millisecond = 999};
    const platform::LocalTime back = platform::ToLocalTime(platform::FromLocalTime(fields));
    EXPECT_EQ(back.year, 2021);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.second, 58);
    EXPECT_EQ(back.millisecond, 999);
    // The weekday is not among the given fields, so the conversion has to work it out: 31 December
    // 2021 was a Friday, 5 counted from Sunday as 0.
    EXPECT_EQ(back.dayOfWeek, 5);
}

TEST(ClockTest, ScopedClockPinsAndRestoresTheTime)
{
    platform::LocalTime fields;
    fields.year = 1999;
    {
        platform::ScopedClock clock(fields);
        EXPECT_EQ(platform::CurrentLocalTime().year, 1999);
        // The fields left at their defaults give 1 January at midnight. The 18 characters are R,
        // then 1999 01 01, 00 00 00 and 000 milliseconds.
        EXPECT_EQ(platform::NextTimeStamp().substr(0, 18), "R19990101000000000");
    }
    EXPECT_GT(platform::CurrentLocalTime().year, 2020);
}

TEST(ClockTest, GuidsAreRandomVersionFour)
{
    platform::Guid first{}, second{};
    ASSERT_TRUE(platform::NewGuid(first));
    ASSERT_TRUE(platform::NewGuid(second));
    EXPECT_NE(first, second);
    // The high half of byte 6 holds the version, and the top two bits of byte 8 hold the variant,
    // binary 10.
    EXPECT_EQ(first[6] >> 4, 4);
    EXPECT_EQ(first[8] >> 6, 2);
}

} // namespace
