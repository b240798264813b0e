#include "reader/shell/MarkSync.h"

#include "reader/data/Json.h"

#include <gtest/gtest.h>

using namespace marksync;

namespace
{

MarkRecord mark(const QString &type, const QString &position, const QString &end, const QString &note = QString())
{
    MarkRecord record;
    record.ruid = "r1";
    record.type = type;
    record.position = position;
    record.end = end;
    record.createTime = "2024-01-02 03:04:05";
    record.content = QStringLiteral("内容");
    record.note = note;
    record.color = type == "BOOKMARK" ? QString() : "#ff0000";
    return record;
}

} // namespace

TEST(MarkSyncTest, QvbfBookmarkBody)
{
    const QVariantMap item = uploadItem(mark("BOOKMARK", "12_40", QString()), "b7", "tok", true);
    const QByteArray body = unescapeJson(serializeJson(markListEnvelope({item}, "2.1.0", "LAN")));
    EXPECT_EQ(QString::fromUtf8(body),
              QStringLiteral("{\"BookMarkList\":[{\"BookId\":\"b7\",\"Color\":\"\",\"DateTime\":\"2024-01-02 03:04:05\","
                             "\"EndCharIndex\":\"0\",\"EndParam\":\"0\",\"Note\":\"\",\"Ruid\":\"r1\",\"SessionId\":\"tok\","
                             "\"StartCharIndex\":\"40\",\"StartParam\":\"12\",\"Text\":\"内容\",\"Type\":\"BOOKMARK\"}],"
                             "\"networktype\":\"LAN\",\"version\":\"2.1.0\"}"));
}

TEST(MarkSyncTest, PositionsWithoutTwoPartsBecomeZeros)
{
    QVariantMap target;
    splitPosition("7", target, true);
    splitPosition("_3", target, false);
    EXPECT_EQ(target.value("StartParam").toString(), "0");
    EXPECT_EQ(target.value("StartCharIndex").toString(), "0");
    EXPECT_EQ(target.value("EndParam").toString(), "0");
    EXPECT_EQ(target.value("EndCharIndex").toString(), "0");
    splitPosition("5_9", target, true);
    EXPECT_EQ(target.value("StartParam").toString(), "5");
    EXPECT_EQ(target.value("StartCharIndex").toString(), "9");
}

TEST(MarkSyncTest, PdfNoteSwapsItsCoordinateKeys)
{
    const QVariantMap item = uploadItem(
        mark("NOTE", "4", "{\"top\":10,\"left\":20,\"bottom\":110,\"right\":45}", QStringLiteral("笔记")), "b7", "tok",
        false);
    EXPECT_EQ(item.value("StartParam").toString(), "4");
    EXPECT_EQ(item.value("coordinate").toString(), "{\"bottom\":45,\"left\":10,\"right\":110,\"top\":20}");
    const QByteArray body = unescapeJson(serializeJson(item));
    EXPECT_TRUE(body.contains(QStringLiteral("\"Note\":\"笔记\"").toUtf8())) << body.constData();
    // A PDF bookmark's empty end gives the four keys without values.
    const QVariantMap bookmark = uploadItem(mark("BOOKMARK", "4", QString()), "b7", "tok", false);
    EXPECT_EQ(bookmark.value("coordinate").toString(), "{\"bottom\":null,\"left\":null,\"right\":null,\"top\":null}");
}

TEST(MarkSyncTest, UnescapeTurnsEscapesIntoUtf8)
{
    EXPECT_EQ(unescapeJson("{\"a\":\"\\u4e2d\\u6587\"}"), QStringLiteral("{\"a\":\"中文\"}").toUtf8());
    EXPECT_EQ(unescapeJson("\\u005cu0041"), QByteArray("A"));
    EXPECT_EQ(unescapeJson("\\uzz"), QByteArray("\\uzz"));
}

TEST(MarkSyncTest, LocalRecordsBookmarksFirst)
{
    QDomDocument document;
    QDomElement bookmark = document.createElement("R");
    bookmark.setAttribute("RUID", "b1");
    bookmark.setAttribute("POSITION", "3_0");
    QDomElement underline = document.createElement("R");
    underline.setAttribute("START", "1_0");
    underline.setAttribute("END", "1_5");
    underline.setAttribute("COLOR", "#00ff00");
    QDomElement note = document.createElement("R");
    note.setAttribute("START", "2_0");
    note.setAttribute("NOTE", QStringLiteral("想法"));
    const QList<MarkRecord> records =
        collectLocalMarks({bookmark.attributes()}, {underline.attributes(), note.attributes()});
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].type, "BOOKMARK");
    EXPECT_EQ(records[0].position, "3_0");
    EXPECT_EQ(records[1].type, "UNDERLINE");
    EXPECT_EQ(records[1].end, "1_5");
    EXPECT_EQ(records[2].type, "NOTE");
}

TEST(MarkSyncTest, RequestBodies)
{
    EXPECT_EQ(deletionBody("tok", {"r1", "r2"}), "{\"RuidList\":[\"r1\",\"r2\"],\"SessionId\":\"tok\"}");
    EXPECT_EQ(fetchBody("b7", "2024-01-02 03:04:05", "tok"), "BookId=b7&DateTime=2024-01-02 03:04:05&apptype=pc&SessionId=tok");
    EXPECT_TRUE(isQvbfPath("/books/u/7/7.qvbf"));
    EXPECT_FALSE(isQvbfPath("/books/u/7/7.ebk"));
}
