/*
 * Checks the text that carries reading marks to the service and the rule that picks which marks to
 * send. A MarkRecord becomes an item in uploadItem, markListEnvelope wraps the items,
 * serializeJson writes them out, and unescapeJson then turns escapes back into UTF-8. Some bodies
 * are compared byte for byte, so key order counts there. No window or running service is needed.
 */
#include "reader/shell/MarkSync.h"

#include "reader/data/Json.h"

#include <gtest/gtest.h>

using namespace marksync;

namespace
{

// Gives a record that already has a ruid but no sync time; tests overwrite what they need. A
// bookmark gets no colour, other types get one.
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
    // The last argument picks the qvbf form, where a position is split at the underscore: 12_40
    // gives StartParam 12 and StartCharIndex 40, and the empty end gives two zeros. createTime
    // goes out as DateTime, and BaseTime is empty because the record has no sync time.
    const QVariantMap item = uploadItem(mark("BOOKMARK", "12_40", QString()), "b7", "tok", true);
    const QByteArray body = unescapeJson(serializeJson(markListEnvelope({item}, "2.1.0", "LAN")));
    EXPECT_EQ(
        QString::fromUtf8(body),
        QStringLiteral("{\"BookMarkList\":[{\"BaseTime\":\"\",\"BookId\":\"b7\",\"Color\":\"\","
                       "\"DateTime\":\"2024-01-02 03:04:05\",\"EndCharIndex\":\"0\",\"EndParam\":\"0\","
                       "\"Note\":\"\",\"Ruid\":\"r1\",\"SessionId\":\"tok\","
                       "\"StartCharIndex\":\"40\",\"StartParam\":\"12\",\"Text\":\"内容\",\"Type\":\"BOOKMARK\"}],"
                       "\"networktype\":\"LAN\",\"version\":\"2.1.0\"}"));
}

TEST(MarkSyncTest, PositionsWithoutTwoPartsBecomeZeros)
{
    QVariantMap target;
    // The flag chooses the Start keys (true) or the End keys (false). One missing part zeroes both
    // values, so _3 does not keep its 3. The later 5_9 overwrites the zeros in the same map.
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
    // In the PDF form the position is not split, so 4 stays whole in StartParam, and coordinate is
    // JSON held as a string. Values change keys in pairs: left takes top's 10, top takes left's
    // 20, right takes bottom's 110 and bottom takes right's 45.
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
    EXPECT_EQ(unescapeJson("\\uzz"), QByteArray("\\uzz"));
    // Two surrogates make one character. In hexadecimal, d83d gives 3d and de00 gives 200, and
    // 10000 + 3d * 400 + 200 is 1f600.
    EXPECT_EQ(unescapeJson("\"\\ud83d\\ude00\""), QStringLiteral("\"\U0001F600\"").toUtf8());
    // What would end the text or break the JSON keeps its escape: a backslash, a quote, a control character.
    for (const char *kept : {"\\u005cu0041", "\\u0022", "\\u0001", "\\ud83d"})
        EXPECT_EQ(unescapeJson(kept), QByteArray(kept)) << kept;
}

// A note that holds a backslash and "u" with four hexadecimal digits, quotes or a line feed goes up as the
// person wrote it, and the body is JSON.
TEST(MarkSyncTest, ANoteIsSentAsItWasWritten)
{
    const QString notes[] = {QStringLiteral("路径 C:\\users\\u4e2d 与 \\u0041"), QStringLiteral("\\\\u4e2d"),
                             QStringLiteral("引号\"与\n换行\t和 \\"), QStringLiteral("中文 and Latin")};
    for (const QString &note : notes)
    {
        const QVariantMap item = uploadItem(mark("NOTE", "1_0", "1_4", note), "b7", "tok", true);
        const QByteArray body = unescapeJson(serializeJson(markListEnvelope({item}, "2.1.0", "LAN")));
        const QVariantList sent = parseJson(body).toMap().value("BookMarkList").toList();
        ASSERT_EQ(sent.size(), 1) << body.constData();
        EXPECT_EQ(sent.first().toMap().value("Note").toString(), note) << body.constData();
    }
    // Non-ASCII text travels as UTF-8, not as escapes.
    const QByteArray body =
        unescapeJson(serializeJson(uploadItem(mark("NOTE", "1_0", "1_4", QStringLiteral("松林")), "b7", "tok", true)));
    // Checked on the bytes, since the round trip above would succeed with escapes too.
    EXPECT_TRUE(body.contains(QStringLiteral("松林").toUtf8())) << body.constData();
}

// Only records edited since the service last held them go up; the upload says which copy they started from.
TEST(MarkSyncTest, OnlyRecordsChangedSinceTheLastSyncGoUp)
{
    struct Case
    {
        const char *ruid;
        const char *created;
        const char *synced;
        bool changed;
    };
    const Case cases[] = {
        {"", "2024-01-02 03:04:05", "", true},                       // made here, never confirmed
        {"r1", "2024-01-02 03:04:05", "", false},                    // came from the service before sync times
        {"r1", "2024-01-02 03:04:05", "2024-01-02 03:04:05", false}, // as the service holds it
        {"r1", "2024-01-03 08:00:00", "2024-01-02 03:04:05", true},  // edited since
    };
    for (const Case &c : cases)
    {
        MarkRecord record = mark("NOTE", "1_0", "1_4", QStringLiteral("想法"));
        record.ruid = c.ruid;
        record.createTime = c.created;
        record.syncTime = c.synced;
        EXPECT_EQ(changedSinceSync(record), c.changed) << c.ruid << " " << c.created << " " << c.synced;
        // BaseTime is syncTime copied as it is, empty included. Picking the changed records is a
        // separate step, so uploadItem gives an item for unchanged ones too.
        EXPECT_EQ(uploadItem(record, "b7", "tok", true).value("BaseTime").toString(), QString::fromLatin1(c.synced));
    }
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
    // The list a record comes in separates bookmarks from the rest. Within the second list a NOTE
    // attribute makes the record a NOTE, and without one it is an UNDERLINE.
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
    // The fetch body is a plain form line, in which the space and colons of the time are not
    // percent-encoded.
    EXPECT_EQ(fetchBody("b7", "2024-01-02 03:04:05", "tok"), "BookId=b7&DateTime=2024-01-02 03:04:05&apptype=pc&SessionId=tok");
    EXPECT_TRUE(isQvbfPath("/books/u/7/7.qvbf"));
    EXPECT_FALSE(isQvbfPath("/books/u/7/7.ebk"));
}
