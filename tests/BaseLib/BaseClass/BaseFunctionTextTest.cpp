/*
 * Checks the text helpers with small tables: splitting and joining lists, padding, decimal places,
 * number recognition, pinyin initials, character width, byte sizes, unique identifiers and
 * hexadecimal text. Apart from the random identifiers, results depend only on the arguments. Many
 * cases start with old content in the output, because the functions must replace it and not add to
 * it. Chinese text is handled as GBK bytes, so a character takes two bytes and byte positions
 * matter.
 */
#include "BaseLib/Core/BaseFunction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{

using List = std::vector<std::string>;

TEST(BaseFunctionTextTest, SplitAtSeparatorByte)
{
    // A separator closes the item before it, and nothing is added for an empty rest at the end. So
    // "a," gives one item, "," gives one empty item and an empty text gives none, while empty
    // items at the start and in the middle are kept.
    const struct
    {
        const char *text;
        List expected;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}}, {"a,", {"a"}},
        {",", {""}},         {"abc", {"abc"}},         {"", {}},
    };
    for (const auto &test : cases)
    {
        List list{"stale"};
        EXPECT_EQ(SplitString(test.text, static_cast<int>(std::strlen(test.text)), ',', list),
                  static_cast<int>(test.expected.size()))
            << test.text;
        EXPECT_EQ(list, test.expected) << test.text;
    }
    List list{"stale"};
    // The length decides where reading stops, not the terminator: three bytes of "a,b,c" are
    // "a,b", which gives two items.
    EXPECT_EQ(SplitString("a,b,c", 3, ',', list), 2);
    EXPECT_EQ(list, (List{"a", "b"}));
    // A null text is accepted even with a length of 4; the list is emptied and the count is 0.
    EXPECT_EQ(SplitString(nullptr, 4, ',', list), 0);
    EXPECT_TRUE(list.empty());
}

TEST(BaseFunctionTextTest, SplitAtSeparatorText)
{
    // The separator is matched as a whole, so "a::::b" holds two of them with an empty item
    // between. An empty or null separator can match nowhere, and the text stays one item.
    const struct
    {
        const char *text;
        const char *separator;
        List expected;
    } cases[] = {
        {"a::b", "::", {"a", "b"}}, {"a::", "::", {"a"}}, {"::a", "::", {"", "a"}},  {"a::::b", "::", {"a", "", "b"}},
        {"abc", "::", {"abc"}},     {"abc", "", {"abc"}}, {"abc", nullptr, {"abc"}}, {"", "::", {}},
    };
    for (const auto &test : cases)
    {
        List list{"stale"};
        EXPECT_EQ(SplitStringByText(test.text, static_cast<int>(std::strlen(test.text)), test.separator, list),
                  static_cast<int>(test.expected.size()))
            << test.text;
        EXPECT_EQ(list, test.expected) << test.text;
    }
}

TEST(BaseFunctionTextTest, JoinSkipsSeparatorsBeforeTheFirstText)
{
    // The separator is written only once the joined text has content. Leading empty items thus
    // vanish, while an empty item after "a" still leaves its separator. Splitting ",a" and joining
    // the result gives "a", so the two operations do not always undo each other.
    const struct
    {
        List list;
        const char *byByte;
        const char *byText;
    } cases[] = {
        {{"", "a", "b"}, "a,b", "a, b"},
        {{"a", "", "b"}, "a,,b", "a, , b"},
        {{"a"}, "a", "a"},
        {{}, "", ""},
    };
    for (const auto &test : cases)
    {
        std::string text = "stale";
        JoinString(test.list, ',', text);
        EXPECT_EQ(text, test.byByte);
        JoinStringByText(test.list, ", ", text);
        EXPECT_EQ(text, test.byText);
    }
}

TEST(BaseFunctionTextTest, PaddingAndCutting)
{
    // The cut letter matters only when the text is longer than the width: 'R' drops characters at
    // the right end, 'L' at the left end, and another letter leaves the text too long. This holds
    // for both functions, whose names tell only on which side the filling goes.
    const struct
    {
        const char *text;
        int width;
        char cut;
        const char *left;
        const char *right;
    } cases[] = {
        {"42", 5, 'R', "00042", "42000"},       {"abcdef", 3, 'R', "abc", "abc"}, {"abcdef", 3, 'L', "def", "def"},
        {"abcdef", 3, 'X', "abcdef", "abcdef"}, {"abc", 3, 'L', "abc", "abc"},    {"abc", 0, 'R', "", ""},
    };
    for (const auto &test : cases)
    {
        std::string left = test.text;
        PadTextLeft(left, test.width, '0', test.cut);
        EXPECT_EQ(left, test.left) << test.text << " " << test.width << test.cut;
        std::string right = test.text;
        PadTextRight(right, test.width, '0', test.cut);
        EXPECT_EQ(right, test.right) << test.text << " " << test.width << test.cut;
    }
}

TEST(BaseFunctionTextTest, DecimalPlaces)
{
    // Extra digits are cut off, not rounded: "7.90" with 0 places gives "7". Missing digits are
    // filled with zeros, the point goes when no places remain, and a negative count changes
    // nothing.
    const struct
    {
        const char *text;
        int decimals;
        const char *expected;
    } cases[] = {
        {"12.500", 2, "12.50"}, {"12", 2, "12.00"},  {"3.14159", 2, "3.14"}, {"7.90", 0, "7"},
        {"12.5", 3, "12.500"},  {"1.50", 1, "1.5"},  {"12", 0, "12"},        {"12.00", 0, "12"},
        {"3.14", -1, "3.14"},   {"100", 1, "100.0"}, {"2.5", 1, "2.5"},
    };
    for (const auto &test : cases)
    {
        std::string text = test.text;
        SetDecimalPlaces(text, test.decimals);
        EXPECT_EQ(text, test.expected) << test.text << " " << test.decimals;
    }
}

TEST(BaseFunctionTextTest, NumberTexts)
{
    // The decimal point picks the type, not the value, so "12.00" becomes a float although it is
    // whole. A leading zero before further digits, a plus sign and an exponent are refused, and so
    // is 99999999999, which does not fit in 32 bits.
    const struct
    {
        const char *text;
        int result;
        uint16_t type;
        double number;
    } cases[] = {
        {"12", 0, automation::VT_I4, 12},
        {"-7", 0, automation::VT_I4, -7},
        {"100", 0, automation::VT_I4, 100},
        {"12.50", 0, automation::VT_R4, 12.5},
        {"12.00", 0, automation::VT_R4, 12},
        {".00", 0, automation::VT_R4, 0},
        {"0.25", 0, automation::VT_R4, 0.25},
        {"1.2.3", -1, 0, 0},
        {"abc", -1, 0, 0},
        {"007", -1, 0, 0},
        {"+5", -1, 0, 0},
        {"1e5", -1, 0, 0},
        {"", -1, 0, 0},
        {"1.2345678", -1, 0, 0},
        {"99999999999", -1, 0, 0},
    };
    for (const auto &test : cases)
    {
        // The 77 makes a refused text visible: the variant must still hold it after a result of
        // -1.
        automation::Variant value = automation::Variant::FromLong(77);
        EXPECT_EQ(ParseNumberText(test.text, value), test.result) << test.text;
        if (test.result != 0)
        {
            EXPECT_EQ(value.GetLong(), 77) << test.text;
            continue;
        }
        EXPECT_EQ(value.Type(), test.type) << test.text;
        if (test.type == automation::VT_I4)
            EXPECT_EQ(value.GetLong(), static_cast<int32_t>(test.number)) << test.text;
        else
            EXPECT_FLOAT_EQ(value.GetFloat(), static_cast<float>(test.number)) << test.text;
    }
    automation::Variant value;
    EXPECT_EQ(ParseNumberText(nullptr, value), -1);
}

TEST(BaseFunctionTextTest, PinyinInitials)
{
    std::string initials;
    GetPinyinInitials("中文", initials);
    EXPECT_EQ(initials, "ZW");
    // Letters and digits in single bytes are copied with their case, while Chinese characters give
    // a capital.
    GetPinyinInitials("阿Ab1北京", initials);
    EXPECT_EQ(initials, "AAb1BJ");
    // Range limits: 0xB0A1 and 0xB0C4 are the first and last 'A', 0xB0C5 the first 'B'; codes outside
    // the table, and a lead byte at the very end, follow the fixed rules.
    GetPinyinInitials("\xB0\xA1\xB0\xC4\xB0\xC5\xA3\xC1\xD7\xF9x\xB0", initials);
    EXPECT_EQ(initials, "AABZZx");
}

TEST(BaseFunctionTextTest, FullAndHalfWidth)
{
    // The wide form is 0xA3 followed by the character plus 0x80: 'A' is 0x41 and becomes 0xA3C1,
    // '1' is 0x31 and becomes 0xA3B1.
    std::string text = "A1";
    ToFullWidth(text);
    EXPECT_EQ(text, "\xA3\xC1\xA3\xB1");
    ToHalfWidth(text);
    EXPECT_EQ(text, "A1");

    // A character that already takes two bytes is stepped over as a pair in both directions;
    // handling its bytes singly would destroy it.
    text = "中a";
    ToFullWidth(text);
    EXPECT_EQ(text, "中\xA3\xE1");
    ToHalfWidth(text);
    EXPECT_EQ(text, "中a");

    // 0x7F is a control character without a wide form, and the lead byte 0xA3 has no second byte
    // after it. Both must pass unchanged, without a read beyond the end.
    text = "\x7F\xA3";
    ToFullWidth(text);
    EXPECT_EQ(text, "\x7F\xA3");
    ToHalfWidth(text);
    EXPECT_EQ(text, "\x7F\xA3");
}

TEST(BaseFunctionTextTest, ByteSizes)
{
    // Below 1024 the size is given in whole bytes, from there on with two decimals: 1536 / 1024 =
    // 1.50. TB is the largest unit, so 2048 TB is not turned into a higher one, and negative sizes
    // stay in bytes.
    const std::pair<int64_t, const char *> cases[] = {
        {0, "0 Byte"},          {1023, "1023 Byte"},    {-5, "-5 Byte"},
        {1024, "1.00 KB"},      {1536, "1.50 KB"},      {1048576, "1.00 MB"},
        {3LL << 30, "3.00 GB"}, {1LL << 40, "1.00 TB"}, {(1LL << 40) * 2048, "2048.00 TB"},
    };
    for (const auto &[size, expected] : cases)
        EXPECT_EQ(FormatByteSize(size), expected) << size;
}

TEST(BaseFunctionTextTest, GuidTextsAreNewEachTime)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        std::string text = "stale";
        CreateGuidString(text);
        ASSERT_EQ(text.size(), 32u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
        // In the 32 digits without dashes, position 12 holds the version, and 4 marks a random
        // identifier.
        EXPECT_EQ(text[12], '4') << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(BaseFunctionTextTest, HexTexts)
{
    // Two digits and the terminator need three characters; the four bytes further down need 4 * 2
    // + 1 = 9.
    char pair[3];
    ByteToHex(pair, 0);
    EXPECT_STREQ(pair, "00");
    ByteToHex(pair, 0x0A);
    EXPECT_STREQ(pair, "0a");
    ByteToHex(pair, 0xF0);
    EXPECT_STREQ(pair, "f0");

    const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    char hex[9];
    BytesToHex(hex, bytes, 4);
    EXPECT_STREQ(hex, "007f80ff");

    unsigned char back[4] = {1, 1, 1, 1};
    // The length counts hexadecimal digits, not bytes, and both letter cases are read.
    HexToBytes(back, "007F80ff", 8);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    // No error is reported for bad digits. "zz" gives 0, and "1g" gives 1 and not 0x10, since the
    // value is made from the digits before the bad character.
    HexToBytes(back, "zz1g", 4);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[1], 1);
    unsigned char untouched[2] = {9, 9};
    // With an odd number of digits nothing is written, not even for the complete pair "ab".
    HexToBytes(untouched, "abc", 3);
    EXPECT_EQ(untouched[0], 9);
}

} // namespace
