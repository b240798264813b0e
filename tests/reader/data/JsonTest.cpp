/*
 * Tests the JSON helpers and the base64url decoder on inputs where a plain conversion loses data:
 * integers too large for a double, digits inside strings, broken text and foreign characters. Most
 * JSON tests parse text into a variant map and compare values, and two of them serialize the map
 * and parse it again.
 */
#include "reader/data/Json.h"

#include <gtest/gtest.h>

namespace
{

TEST(Json, LargeIdsSurviveARoundTrip)
{
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; read as one
    // it would end in 992. The "huge" value exceeds 64 bits as well, so it is compared as a
    // string.
    const QByteArray text = "{\"bookid\":9007199254740993,\"big\":18446744073709551615,"
                            "\"huge\":123456789012345678901234567890,\"neg\":-9007199254740995,"
                            "\"list\":[9223372036854775807,1,2.5],\"small\":42}";
    QVariantMap map = parseJson(text).toMap();
    EXPECT_EQ(map["bookid"].toString(), "9007199254740993");
    EXPECT_EQ(map["bookid"].toLongLong(), 9007199254740993LL);
    EXPECT_EQ(map["big"].toString(), "18446744073709551615");
    EXPECT_EQ(map["huge"].toString(), "123456789012345678901234567890");
    EXPECT_EQ(map["neg"].toString(), "-9007199254740995");
    EXPECT_EQ(map["list"].toList()[0].toString(), "9223372036854775807");
    EXPECT_EQ(map["small"].toInt(), 42);

    QByteArray written = serializeJson(map);
    // The digits must follow the colon directly: an id written in quotes would change its JSON
    // type for the reader.
    EXPECT_TRUE(written.contains("\"bookid\":9007199254740993")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"big\":18446744073709551615")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"neg\":-9007199254740995")) << written.toStdString();
    EXPECT_TRUE(written.contains("[9223372036854775807,1,2.5]")) << written.toStdString();
    EXPECT_EQ(parseJson(written).toMap()["bookid"].toString(), "9007199254740993");
}

TEST(Json, NumbersInsideStringsAreLeftAlone)
{
    // The escaped quote sits between the two digit runs. Code that took it for the end of the
    // string would treat the second run as a number.
    QVariantMap map = parseJson(QByteArray("{\"t\":\"12345678901234567890123 \\\" 99999999999999999999\"}")).toMap();
    EXPECT_EQ(map["t"].toString(), "12345678901234567890123 \" 99999999999999999999");
}

TEST(Json, EmptyAndBrokenTextGiveAnInvalidValue)
{
    EXPECT_FALSE(parseJson(QByteArray()).isValid());
    EXPECT_FALSE(parseJson(QString()).isValid());
    EXPECT_FALSE(parseJson(QByteArray("<html>502</html>")).isValid());
    EXPECT_FALSE(parseJson(QByteArray("{\"a\":")).isValid());
    // An invalid variant converts to an empty map, so a caller can look up keys without checking
    // validity first.
    EXPECT_TRUE(parseJson(QByteArray("<html>")).toMap().isEmpty());
}

TEST(Json, ChineseTextRoundTrips)
{
    QVariantMap map;
    map["text"] = QString("登录成功");
    map["list"] = QVariantList{1, "二"};
    QByteArray written = serializeJson(map);
    EXPECT_EQ(parseJson(written).toMap(), map);
    EXPECT_EQ(parseJson(QString::fromUtf8(written)).toMap()["text"].toString(), "登录成功");
    EXPECT_EQ(serializeJsonList(QVariantList{1, "a"}), "[1,\"a\"]");
}

struct Base64Case
{
    QByteArray text;
    QByteArray expected;
};

TEST(Json, DecodeBase64UrlTable)
{
    // Padding, line breaks and the characters + and / are skipped, so "a+b/c" decodes like "abc":
    // 18 bits, giving the bytes 69 and B7 with two bits dropped. A lone "Q" holds six bits, too
    // few for a byte, and gives nothing.
    const Base64Case cases[] = {
        {"eyJhIjoxfQ", "{\"a\":1}"},
        {"eyJhIjoxfQ==", "{\"a\":1}"},
        {"eyJh\nIjox\r\nfQ", "{\"a\":1}"},
        {"-_-_", "\xFB\xFF\xBF"},
        {"+/+/", ""},
        {"a+b/c", "i\xB7"},
        {"QQ", "A"},
        {"Q", ""},
        {"", ""},
    };
    for (const Base64Case &c : cases)
        EXPECT_EQ(decodeBase64Url(c.text), c.expected) << c.text.toStdString();
}

} // namespace
