/*
 * Takes one mixed Chinese and ASCII text through GBK, UTF-8 and UTF-16 by way of the conversion
 * functions and compares the bytes at each stop. Malformed input has to be reported as a failure,
 * and a character that GBK lacks has to come back whole.
 */
#include "Platform/CodePage.h"

#include <gtest/gtest.h>

namespace
{

// "中文测试ABC" in the three encodings, spelled as bytes so the test does not depend on the
// compiler's execution character set.
const std::string kGbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4" "ABC";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95" "ABC";
const std::u16string kWide = u"\u4E2D\u6587\u6D4B\u8BD5ABC";

TEST(CodePageTest, ChineseTextRoundTripsThroughEveryEncoding)
{
    std::u16string wide;
    ASSERT_TRUE(platform::AnsiToUtf16(kGbk, wide));
    EXPECT_EQ(wide, kWide);

    std::string utf8;
    ASSERT_TRUE(platform::Utf16ToUtf8(wide, utf8));
    EXPECT_EQ(utf8, kUtf8);

    std::string ansi;
    ASSERT_TRUE(platform::Utf8ToAnsi(utf8, ansi));
    EXPECT_EQ(ansi, kGbk);

    ASSERT_TRUE(platform::Utf16ToAnsi(kWide, ansi));
    EXPECT_EQ(ansi, kGbk);
    ASSERT_TRUE(platform::AnsiToUtf8(kGbk, utf8));
    EXPECT_EQ(utf8, kUtf8);
}

TEST(CodePageTest, ChineseLiteralsAreCompiledAsGbk)
{
    // This literal passes through the compiler's execution character set, unlike the byte-spelled
    // constants, so the test fails when the build setting is not GBK.
    EXPECT_EQ(std::string("中文测试ABC"), kGbk);
}

TEST(CodePageTest, InvalidInputFailsInsteadOfBeingReplaced)
{
    std::u16string wide;
    // 0xC3 opens a two-byte sequence that never gets its second byte; 0xFF and 0xFE occur nowhere
    // in UTF-8.
    EXPECT_FALSE(platform::Utf8ToUtf16("ab\xC3", wide));
    EXPECT_FALSE(platform::Utf8ToUtf16("\xFF\xFE", wide));
    std::string text;
    // A high surrogate without its low half stands for no character.
    EXPECT_FALSE(platform::Utf16ToUtf8(std::u16string(1, u'\xD800'), text));
    // Empty input is valid: success with an empty result.
    EXPECT_TRUE(platform::Utf8ToUtf16("", wide));
    EXPECT_TRUE(wide.empty());

    // The convenience forms give nothing rather than the part before the bad sequence.
    EXPECT_EQ(platform::ToUtf8("/tmp/a\xFF" "b"), "");
    EXPECT_EQ(platform::FromUtf8("/tmp/a\xFF" "b"), "");
    EXPECT_EQ(platform::ToUtf8(kGbk), kUtf8);
    EXPECT_EQ(platform::FromUtf8(kUtf8), kGbk);
}

TEST(CodePageTest, CharactersOutsideGbkSurviveTheSystemCodePage)
{
    // One character but two UTF-16 units, a surrogate pair. Plain GBK has no code for it, so the
    // system code page conversion must reach further than GBK.
    const std::u16string emoji = u"\U0001F600";
    std::string ansi;
    ASSERT_TRUE(platform::Utf16ToAnsi(emoji, ansi));
    std::u16string back;
    ASSERT_TRUE(platform::AnsiToUtf16(ansi, back));
    EXPECT_EQ(back, emoji);
}

} // namespace
