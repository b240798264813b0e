/*
 * Compares the text JsonText appends to a byte array, for single values and for object members,
 * with what QJsonDocument writes compactly for the same data, and parses the values back.
 */
#include "service/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace
{

// The text QJsonDocument writes for the value, inside an array.
QByteArray DocumentText(const QJsonValue &value)
{
    // The value is wrapped in an array to make a document, then the brackets are cut off: `[-17]`
    // has 5 bytes, and mid(1, 3) leaves `-17`.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

TEST(JsonTextTest, ValuesAreWrittenAsQJsonDocumentWritesThemAndReadBackEqual)
{
    const QJsonValue values[] = {
        QStringLiteral("第1本书 长篇小说"),
        QStringLiteral("quote \" backslash \\ slash / tab \t newline \n return \r"),
        QString(QChar(1)) + QChar(0x1f) + QChar('\b') + QChar('\f') + QChar(0x7f),
        QString::fromUtf8("emoji \xF0\x9F\x93\x9A end"),
        QString(),
        0,
        -17,
        2621440,
        9007199254740991.0,
        2.5,
        -0.125,
        1e300,
        true,
        false,
        QJsonValue::Null,
        QJsonObject{{"a", QJsonArray{1, "b"}}},
    };
    for (const QJsonValue &value : values)
    {
        QByteArray written;
        JsonText::AppendValue(written, value);
        EXPECT_EQ(written, DocumentText(value)) << written.toStdString();
        const QJsonDocument read = QJsonDocument::fromJson("[" + written + "]");
        ASSERT_TRUE(read.isArray()) << written.toStdString();
        EXPECT_EQ(read.array().first(), value) << written.toStdString();
    }
    // JSON has no infinity, so no particular text is expected here, only one that still parses.
    QByteArray infinite;
    JsonText::AppendValue(infinite, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(QJsonDocument::fromJson("[" + infinite + "]").isArray());
}

TEST(JsonTextTest, MembersTakeCommasBetweenThemAndAnUndefinedValueIsLeftOutAsQJsonObjectDoes)
{
    QByteArray object = "{";
    // The undefined member comes first, so a comma written for it would show up as `{,`.
    JsonText::AppendMember(object, "gone", QJsonValue(QJsonValue::Undefined));
    JsonText::AppendMember(object, "id", "7");
    JsonText::AppendMember(object, "missing", QJsonObject().value("x"));
    JsonText::AppendMember(object, "size", 3);
    object.append('}');
    // QJsonObject writes its keys sorted, which is why "id" is appended before "size".
    EXPECT_EQ(object, QJsonDocument(QJsonObject{{"id", "7"}, {"size", 3}}).toJson(QJsonDocument::Compact));
}
