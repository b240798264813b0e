/*
 * Pins down the edge cases of the string helpers: empty input and delimiters, overlapping matches,
 * bytes outside ASCII, malformed encodings and embedded zeros. Narrow and wide splitting share one
 * table of cases. The conversion test holds the same three characters in GBK, UTF-8 and UTF-16, so
 * the directions are checked against one another.
 */
#include "EBookLib/StringHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace
{

using Pieces = std::vector<std::string>;

TEST(StringHelpersTest, SplittingKeepsThePieceAfterTheLastDelimiter)
{
    // The piece count is one more than the delimiters found: "a&&b" has an empty middle piece, and
    // empty text gives one empty piece. An empty delimiter splits nothing.
    const struct
    {
        const char *text;
        const char *delimiter;
        Pieces expected;
    } cases[] = {
        {"a=1&b=2", "&", {"a=1", "b=2"}}, {"", "&", {""}},        {"x", "=", {"x"}},
        {"a&&b", "&", {"a", "", "b"}},    {"a&", "&", {"a", ""}}, {"&a", "&", {"", "a"}},
        {"a::b", "::", {"a", "b"}},       {"a:b", "::", {"a:b"}}, {"abc", "", {"abc"}},
    };
    for (const auto &test : cases)
    {
        EXPECT_EQ(SplitStdString(test.text, test.delimiter), test.expected) << test.text;
        // Widening char by char works here because the table is pure ASCII.
        std::vector<std::u16string> wideExpected;
        for (const std::string &piece : test.expected)
            wideExpected.emplace_back(piece.begin(), piece.end());
        const std::string text = test.text;
        const std::string delimiter = test.delimiter;
        EXPECT_EQ(
            SplitWString(std::u16string(text.begin(), text.end()), std::u16string(delimiter.begin(), delimiter.end())),
            wideExpected)
            << test.text;
    }
}

TEST(StringHelpersTest, Replacing)
{
    EXPECT_EQ(ReplaceAll("x\r\ny", "\r", ""), "x\ny");
    EXPECT_EQ(ReplaceAll("xaby", "ab", "Z"), "xZy");
    EXPECT_EQ(ReplaceAll("plain", "q", "Z"), "plain");
    EXPECT_EQ(ReplaceAll("plain", "", "Z"), "plain");
    // Matches are taken from the left without overlap: the first two letters become b, and the
    // last a remains.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceChar("a.b.c", '.', '/'), "a/b/c");
}

TEST(StringHelpersTest, LowerCaseLeavesGbkAlone)
{
    std::string text = "GET /BookInfo";
    ToLower(text);
    EXPECT_EQ(text, "get /bookinfo");
    // Only the ASCII letters change; the bytes of the Chinese characters pass through.
    text = "中文ABC";
    ToLower(text);
    EXPECT_EQ(text, "中文abc");
}

TEST(StringHelpersTest, Conversions)
{
    // The literal is split because a hex escape takes in any hex digits after it, and A is one.
    const std::string gbk = "\xD6\xD0\xCE\xC4"
                            "A";
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87"
                             "A";
    EXPECT_EQ(AnsiToWide(gbk), u"\u4E2D\u6587A");
    EXPECT_EQ(Utf8ToWide(utf8), u"\u4E2D\u6587A");
    EXPECT_EQ(WideToUtf8(u"\u4E2D\u6587A"), utf8);
    EXPECT_EQ(AnsiToUtf8String(gbk), utf8);
    EXPECT_EQ(AnsiToWide(""), u"");
}

TEST(StringHelpersTest, ConversionFailuresThrow)
{
    const auto thrown = [](const std::function<void()> &call) -> std::string {
        try
        {
            call();
        }
        catch (const std::exception &error)
        {
            return error.what();
        }
        return "nothing thrown";
    };
    EXPECT_EQ(thrown([] { Utf8ToWide("\xE4\xB8"); }), "Invalid UTF-8 sequence.");
    // Failures in the ANSI conversions carry the same UTF-8 message as those in Utf8ToWide.
    EXPECT_EQ(thrown([] { AnsiToWide("\xFF"); }), "Invalid UTF-8 sequence.");
    EXPECT_EQ(thrown([] { AnsiToUtf8String("\x81"); }), "Invalid UTF-8 sequence.");
    // A high surrogate with no low one after it has no UTF-8 form.
    EXPECT_EQ(thrown([] { WideToUtf8(std::u16string(1, u'\xD800')); }), "Error in conversion.");
}

TEST(StringHelpersTest, JoiningStopsAtAZeroCharacter)
{
    EXPECT_EQ(JoinWStrings({u"<p>", u"中", u"</p>"}), u"<p>中</p>");
    EXPECT_EQ(JoinWStrings({}), u"");
    // The explicit length keeps the zero and the c in the piece. The join then drops the c and
    // also the later piece d.
    EXPECT_EQ(JoinWStrings({u"a", std::u16string(u"b\0c", 3), u"d"}), u"ab");
}

} // namespace
