/*
 * Checks that case folding and caseless comparison change ASCII letters and nothing else. The byte
 * functions treat text as GBK, where a trail byte may have the value of a letter, so tables of raw
 * bytes drive those tests. UTF-8 and UTF-16 text get tests of their own, since there a unit equal
 * to a letter is a letter.
 */
#include "Platform/AsciiCase.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

struct FoldCase
{
    const char *label;
    std::string text;
    std::string lower;
    std::string upper;
};

TEST(AsciiCase, FoldsAsciiLettersAndNoByteOfAGbkCharacter)
{
    // "\x81\x41" is one character, so its 0x41 stays while the Q after it folds. The four-byte
    // literal is split because a hex escape swallows the hex digits after it, here "Aa".
    const FoldCase cases[] = {
        {"ASCII", "Ab1-Zz", "ab1-zz", "AB1-ZZ"},
        {"trail bytes that look like letters", "\x81\x41\x81\x61Q", "\x81\x41\x81\x61q", "\x81\x41\x81\x61Q"},
        {"four-byte form",
         "\x81\x30\x81\x30"
         "Aa",
         "\x81\x30\x81\x30\x61\x61", "\x81\x30\x81\x30\x41\x41"},
        {"a lead byte at the end", "A\x81", "a\x81", "A\x81"},
        {"bytes that lead nothing", "\x80Z\xFFz", "\x80z\xFFz", "\x80Z\xFFZ"},
        {"empty", "", "", ""},
    };
    for (const FoldCase &c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::LowerAscii(c.text), c.lower);
        EXPECT_EQ(platform::UpperAscii(c.text), c.upper);
    }
}

TEST(AsciiCase, ComparesWithoutCaseButGbkCharactersWhole)
{
    struct Case
    {
        std::string a;
        std::string b;
        int order;
    };
    // Trail bytes compare unfolded, 0x41 before 0x61. 0xB0 must sort after "a", so bytes count as
    // unsigned.
    const Case cases[] = {
        {"Reader", "rEADER", 0},       {"abc", "ABD", -1},   {"ab", "AB c", -1}, {"\x81\x41", "\x81\x61", -1},
        {"\x81\x41x", "\x81\x41X", 0}, {"\xB0\xA1", "a", 1}, {"", "", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(platform::CompareAsciiNoCase(c.a, c.b), c.order);
        EXPECT_EQ(platform::CompareAsciiNoCase(c.b, c.a), -c.order);
        EXPECT_EQ(platform::EqualsAsciiNoCase(c.a, c.b), c.order == 0);
    }

    std::map<std::string, int, platform::LessAsciiNoCase> names{{"Width", 1}, {"\x81\x41", 2}};
    // Looking up a string_view compiles only with a transparent comparator.
    EXPECT_EQ(names.count(std::string_view("WIDTH")), 1u);
    EXPECT_EQ(names.count(std::string_view("\x81\x61")), 0u);
}

TEST(AsciiCase, Utf8TextFoldsByteByByte)
{
    // In UTF-8 an ASCII letter after a character is a letter of its own, which the GBK rule would keep.
    const std::string text = reinterpret_cast<const char *>(u8"中A");
    EXPECT_EQ(platform::LowerAsciiUtf8(text), reinterpret_cast<const char *>(u8"中a"));
    EXPECT_TRUE(platform::EqualsAsciiNoCaseUtf8(text, reinterpret_cast<const char *>(u8"中a")));
    EXPECT_FALSE(platform::EqualsAsciiNoCaseUtf8(text, "A"));
}

TEST(AsciiCase, Utf16TextFoldsUnitByUnit)
{
    EXPECT_EQ(platform::LowerAscii(u"CreateObject \u00C4\u4E2DZ"), u"createobject \u00C4\u4E2Dz");
}

} // namespace
