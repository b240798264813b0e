/*
 * Checks hex digits at both ends of their ranges, and -1 for the characters next to those ranges,
 * such as '/' and ':' around the digits.
 */
#include "Platform/HexDigit.h"

#include <gtest/gtest.h>

namespace
{

TEST(HexDigit, DigitsOfEitherCaseAndNothingElse)
{
    const struct
    {
        char c;
        int value;
    } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
                 {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\xd6', -1}};
    for (const auto &item : cases)
        EXPECT_EQ(platform::HexDigitValue(item.c), item.value) << item.c;
}

} // namespace
