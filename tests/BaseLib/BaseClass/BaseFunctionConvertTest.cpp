/*
 * Checks the conversions between GBK, UTF-8 and UTF-16 and the helpers that replace, trim, join
 * and change case, against fixed expected values. The sample constants hold one text in three
 * encodings, so each conversion can be compared with its counterpart. ThrownText turns an
 * exception into its message, which lets the failure cases stand in a table.
 */
#include "BaseLib/BaseClass/BaseFunctionConvert.h"
#include "BaseLib/Core/BaseFunction.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace
{

// "中文测试ABC" in the three encodings, spelled as bytes.
const std::string kGbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4"
                         "ABC";
// The literal is split before ABC because a hex escape takes in every hex digit that follows, and
// A, B and C are hex digits.
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95"
                          "ABC";
const std::u16string kWide = u"\u4E2D\u6587\u6D4B\u8BD5ABC";

std::string ThrownText(const std::function<void()> &call)
{
    try
    {
        call();
    }
    catch (const std::exception &error)
    {
        return error.what();
    }
    // Returned when the call succeeds, so a missing exception shows up as a plain mismatch of
    // texts.
    return "nothing thrown";
}

TEST(BaseFunctionConvertTest, ChineseTextRoundTrips)
{
    EXPECT_EQ(AnsiToWideText(kGbk), kWide);
    EXPECT_EQ(WideToUtf8Text(kWide), kUtf8);
    EXPECT_EQ(Utf8ToWideText(kUtf8), kWide);
    EXPECT_EQ(WideToOemText(kWide), kGbk);
    EXPECT_EQ(AnsiToUtf8Text(kGbk), kUtf8);
    EXPECT_EQ(Utf8ToOemText(kUtf8), kGbk);
    // Where the source is compiled as UTF-8, the input already is the three bytes expected, so
    // text that is UTF-8 must come through unchanged.
    EXPECT_EQ(AnsiToUtf8Text("中"), "\xE4\xB8\xAD");
    EXPECT_EQ(AnsiToWideByLength(kGbk), kWide);
    EXPECT_EQ(AnsiToWideByLength("\xD6\xD0\xCE\xC4"), u"\u4E2D\u6587");
}

TEST(BaseFunctionConvertTest, EmptyTextsAndZeroUnits)
{
    EXPECT_EQ(AnsiToWideText(""), u"");
    EXPECT_EQ(Utf8ToWideText(""), u"");
    EXPECT_EQ(WideToUtf8Text(u""), "");
    EXPECT_EQ(WideToOemText(u""), "");
    EXPECT_EQ(AnsiToWideByLength(""), u"");
    // Zero-terminated conversions stop at the first zero; the by-length one takes every byte.
    EXPECT_EQ(AnsiToWideText(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(WideToUtf8Text(std::u16string(u"ab\0cd", 5)), "ab");
    // The length 5 is given because a string built from the bare literal would end at the zero.
    EXPECT_EQ(AnsiToWideByLength(std::string("ab\0cd", 5)), std::u16string(u"ab\0cd", 5));
}

TEST(BaseFunctionConvertTest, FailuresThrowTheirTexts)
{
    // Pairs each call with its exact message. A lone surrogate is reported differently by
    // WideToOemText and WideToUtf8Text.
    const struct
    {
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {[] { Utf8ToWideText("ab\xC3"); }, "Invalid UTF-8 sequence."},
        {[] { Utf8ToWideText("\xFF\xFE"); }, "Invalid UTF-8 sequence."},
        {[] { AnsiToWideText("a\xFF"); }, "Invalid UTF-8 sequence."},
        {[] { WideToOemText(std::u16string(1, u'\xD800')); }, "Invalid UTF-8 sequence."},
        {[] { Utf8ToOemText("\xC3"); }, "Invalid UTF-8 sequence."},
        {[] { AnsiToUtf8Text("\xFF"); }, "Invalid UTF-8 sequence."},
        {[] { WideToUtf8Text(std::u16string(u"a\xDC00")); }, "Error in conversion."},
    };
    for (const auto &test : cases)
        EXPECT_EQ(ThrownText(test.call), test.text);
    EXPECT_STREQ(kConversionMismatchText, "La falla!");
    // The by-length conversion does not throw: one bad byte empties the whole result, the valid
    // "a" included.
    EXPECT_EQ(AnsiToWideByLength("a\xFF"), u"");
}

TEST(BaseFunctionConvertTest, Replacing)
{
    EXPECT_EQ(ReplaceTextW(u"1 2 3", u" ", u"<s/>"), u"1<s/>2<s/>3");
    EXPECT_EQ(ReplaceTextW(u"1ab2ab", u"ab", u"X"), u"1X2X");
    // Matching runs from the left without overlap: the first two letters become "b" and the last
    // "a" stays. From the right it would give "ab".
    EXPECT_EQ(ReplaceTextW(u"aaa", u"aa", u"b"), u"ba");
    EXPECT_EQ(ReplaceTextW(u"plain", u"x", u"y"), u"plain");
    // An empty search text leaves the input as it is.
    EXPECT_EQ(ReplaceTextW(u"plain", u"", u"y"), u"plain");
    EXPECT_EQ(ReplaceTextW(u"", u"a", u"y"), u"");
    EXPECT_EQ(ReplaceCharW(u"a.b.c", u'.', u'/'), u"a/b/c");
}

TEST(BaseFunctionConvertTest, TrimmingOneCharacter)
{
    const struct
    {
        const char *text;
        char c;
        const char *left;
        const char *right;
        const char *both;
    } cases[] = {
        {"  x  ", ' ', "x  ", "  x", "x"},
        {"   ", ' ', "", "", ""},
        {" ", ' ', "", "", ""},
        {"", ' ', "", "", ""},
        {"xxab", 'x', "ab", "xxab", "ab"},
        {"abxx", 'x', "abxx", "ab", "ab"},
        {"\tx ", ' ', "\tx ", "\tx", "\tx"},
    };
    for (const auto &test : cases)
    {
        EXPECT_EQ(TrimLeftA(test.text, test.c), test.left) << test.text;
        EXPECT_EQ(TrimRightA(test.text, test.c), test.right) << test.text;
        EXPECT_EQ(TrimA(test.text, test.c), test.both) << test.text;
        // Widens char by char, which is correct only for ASCII, so new rows in the table must stay
        // ASCII.
        const std::u16string wide(test.text, test.text + std::char_traits<char>::length(test.text));
        const auto widen = [](const char *text) {
            return std::u16string(text, text + std::char_traits<char>::length(text));
        };
        EXPECT_EQ(TrimLeftW(wide, test.c), widen(test.left));
        EXPECT_EQ(TrimRightW(wide, test.c), widen(test.right));
        EXPECT_EQ(TrimW(wide, test.c), widen(test.both));
    }
}

TEST(BaseFunctionConvertTest, JoiningAndCase)
{
    EXPECT_EQ(ConcatStrings({"ab", "", "cd"}), "abcd");
    EXPECT_EQ(ConcatStrings({}), "");
    // The joined text ends at the first zero: "c" still comes through, but "d" and the whole piece
    // "ef" are lost.
    EXPECT_EQ(ConcatStrings({"ab", std::string("c\0d", 3), "ef"}), "abc");
    EXPECT_EQ(ConcatWideStrings({u"中", u"", u"文"}), u"中文");
    EXPECT_EQ(ConcatWideStrings({}), u"");

    std::string text = "get /bookinfo";
    ToUpperText(text);
    EXPECT_EQ(text, "GET /BOOKINFO");
    // Only the ASCII letters may change; the bytes of the Chinese characters must come back
    // untouched.
    text = "GET 中文 Ab";
    ToLowerText(text);
    EXPECT_EQ(text, "get 中文 ab");
    text = "中文";
    ToUpperText(text);
    EXPECT_EQ(text, "中文");
}

} // namespace
