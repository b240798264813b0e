/*
 * Runs tables of inputs through the percent-encoding, unescaping and ANSI/UTF-8 helpers and
 * compares the exact bytes that come back. Several outputs start with a marker such as "old" or
 * "unset", so text that was appended to or left alone shows up. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "BaseLib/Core/UrlEncoding.h"

namespace
{
TEST(UrlEncodingTest, EncodeTable)
{
    // The input is a std::string because one row holds a NUL byte, which a plain C string would
    // cut off.
    struct Case
    {
        std::string input;
        const char *encoded;
    };
    const Case cases[] = {
        {"a b/c", "a%20b%2fc"},
        {"\n", "%0a"},
        {"\xB0", "%b0"},
        {"%&'\\+=><#", "%25%26%27%5c%2b%3d%3e%3c%23"},
        {"?:;\"\x7F", "?:;\"\x7F"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const Case &c : cases)
    {
        std::string out = "old";
        UrlEncode(c.input.data(), static_cast<std::int32_t>(c.input.size()), out);
        EXPECT_EQ(out, c.encoded) << c.input;
    }
}

TEST(UrlEncodingTest, DecodeTable)
{
    // A percent sign without a hex digit after it is dropped: in "a%%41" the first goes and %41
    // gives A. "%4g" consumes the g and yields byte 4, while "x%4" ends too early and keeps its 4.
    const std::pair<const char *, const char *> cases[] = {
        {"plain", "plain"}, {"a%41b%", "aAb"}, {"a%%41", "aA"}, {"%4g", "\x04"}, {"x%4", "x4"}, {"%20%2f", " /"},
    };
    for (const auto &[input, decoded] : cases)
    {
        std::string out;
        UrlDecode(input, out);
        EXPECT_EQ(out, decoded) << input;
    }
    std::unique_ptr<unsigned char[]> buffer;
    std::int32_t length = -1;
    UrlDecodeToBuffer("a%00b", buffer, length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 3);
    // Four bytes are compared although the length is 3, so the buffer must also carry a
    // terminating NUL.
    EXPECT_EQ(std::memcmp(buffer.get(), "a\0b", 4), 0);
    // The buffer still holds the previous result here, so empty input has to reset it to null.
    UrlDecodeToBuffer("", buffer, length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(UrlEncodingTest, EncodeUtf8OfGbk)
{
    std::string out = "old";
    UrlEncodeUtf8("中", out);
    EXPECT_EQ(out, "%e4%b8%ad");
    UrlEncodeUtf8("", out);
    EXPECT_EQ(out, "");
    UrlEncodeUtf8(nullptr, out);
    EXPECT_EQ(out, "");
}

TEST(UrlEncodingTest, UnescapeUtf16AndUtf8Escapes)
{
    // %u takes exactly four hex digits, so the y after %u6587 stays text. Consecutive %XX bytes
    // are joined into one UTF-8 character.
    const std::pair<const char *, const char *> cases[] = {
        {"no escapes", "no escapes"},
        {"x%u4E2D%u6587y", "x中文y"},
        {"%E4%B8%AD!", "中!"},
        {"a%41", "aA"},
        {"%uZZZZ1", "uZZZZ1"},
    };
    for (const auto &[input, expected] : cases)
    {
        std::string out;
        UnescapeText(input, out);
        EXPECT_EQ(out, expected) << input;
    }
}

TEST(UrlEncodingTest, AnsiToUtf8IsAlwaysTerminated)
{
    char buffer[8];
    EXPECT_EQ(AnsiToUtf8("中文", -1, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "\xE4\xB8\xAD\xE6\x96\x87");
    // The text needs 6 bytes plus a terminator, so 6 are too few: the result is 0 and an empty
    // string, not a cut one.
    char exact[6];
    EXPECT_EQ(AnsiToUtf8("中文", -1, exact, sizeof exact), 0);
    EXPECT_EQ(exact[0], '\0');
    EXPECT_EQ(AnsiToUtf8("", -1, buffer, sizeof buffer), 0);
    std::string ansi;
    Utf8ToAnsi("\xE4\xB8\xAD", -1, ansi);
    EXPECT_EQ(ansi, "中");
    Utf8ToAnsi("\xFF", -1, ansi);
    EXPECT_EQ(ansi, "");
}

TEST(UrlEncodingTest, LocalHostAddressIsDottedOrUnchanged)
{
    std::string plain = "unset";
    GetLocalHostAddress(plain, false);
    std::string padded = "unset";
    GetLocalHostAddress(padded, true);
    if (plain == "unset")
        GTEST_SKIP() << "the host name has no IPv4 address here";
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '.'), 3);
    EXPECT_EQ(padded.size(), 15u);
}
} // namespace
