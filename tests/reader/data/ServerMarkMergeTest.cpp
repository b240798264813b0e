/*
 * Checks how marks received from the service are merged into the bookmark and note documents of
 * one book and user. A test first calls open() for an empty pair of documents and plants the local
 * side, mostly with addServerRecord(), which takes a finished record with chosen times and ids. It
 * then passes records built by serverRecord() to applyServerRecords(), or upload answers to
 * takeStoredMarks(). The outcome is read back with readRecords() as attribute maps, and valueOf()
 * picks single values out of them. Whether a record still counts as a local edit is asked of
 * editedSinceSync().
 */
#include "reader/data/ServerMarkMerge.h"

#include "reader/data/DataFileWriter.h"
#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// An absent attribute gives a null node, whose value is an empty string, so a test that expects an
// empty value can't tell a missing attribute from an empty one.
QString valueOf(const QDomNamedNodeMap &record, const char *name)
{
    return record.namedItem(QString::fromLatin1(name)).nodeValue();
}

// Builds a complete record from the few values that decide a merge; callers overwrite the rest
// where a test depends on it. The content contains position and end, so records at different
// places also differ in text.
MarkRecord serverRecord(const QString &type, const QString &operation, const QString &position, const QString &end,
                        const QString &ruid)
{
    MarkRecord record;
    record.type = type;
    record.operation = operation;
    record.position = position;
    record.end = end;
    record.ruid = ruid;
    // The tests choose their local times around this fixed one: 09:00 the same day is older than
    // the service's copy, 11:00 or the year 2031 is newer. Changing it shifts the outcome of the
    // conflict cases.
    record.createTime = "2030-01-01 10:00:00";
    record.content = "server content " + position + end;
    record.note = type == "BOOKMARK" ? QString() : QStringLiteral("服务器笔记");
    record.color = type == "BOOKMARK" ? QString() : "#ff0000";
    return record;
}

// Where the local record lies relative to the service's: there is none, it has the same position
// and end, or it lies elsewhere.
enum class Local
{
    None,
    Same,
    Other,
};

// One row of the outcome table. The count covers the documents after the merge, so {Other, "ADD"}
// expects 2, the local record and the new one, while {Other, "DEL"} expects 1, because the
// deletion finds nothing at its own position.
struct MergeCase
{
    const char *kind; // "bookmark", "qvbf note", "pdf note"
    Local local;
    const char *operation;
    int expectedCount;
    // Also decides whether a record may be at that position at all: the DEL rows have false here
    // and expect none.
    bool expectServerRuid; // the record at the service's identity carries the service's RUID
};

class ServerMarkMergeTest : public datatest::DataTest
{
protected:
    // Starts over with documents that have no records. The file names carry the round number
    // (bookmark0.xml, then bookmark1.xml), so a case inside a loop can't read what the case before
    // it stored. Book and user are set here because tests that touch a document directly, or open
    // the files a second time, must name the same "book-1" and "user-1".
    void open(bool pdf)
    {
        m_marks = ReadingMarks();
        m_marks.open(workFile(QStringLiteral("bookmark%1.xml").arg(m_round)), workFile(QStringLiteral("booknote%1.xml").arg(m_round)));
        ++m_round;
        m_marks.setBookId("book-1");
        m_marks.setUserId("user-1");
        m_marks.setPdfBook(pdf);
    }

    ReadingMarks m_marks;
    // GoogleTest makes a new fixture object for each test, so the count starts at 0 in each and
    // rises only with repeated open() calls inside one test.
    int m_round = 0;
};

const QString kRect = QStringLiteral("{\"bottom\":20,\"left\":1,\"right\":30,\"top\":10}");
// Shares left and right with kRect but spans 70 to 90 instead of 10 to 20, so the two differ only
// in their vertical range.
const QString kOtherRect = QStringLiteral("{\"bottom\":90,\"left\":1,\"right\":30,\"top\":70}");

TEST_F(ServerMarkMergeTest, OutcomeTable)
{
    const MergeCase cases[] = {
        {"bookmark", Local::None, "ADD", 1, true},    {"bookmark", Local::None, "UP", 1, true},
        {"bookmark", Local::None, "DEL", 0, false},   {"bookmark", Local::Same, "ADD", 1, true},
        {"bookmark", Local::Same, "UP", 1, true},     {"bookmark", Local::Same, "DEL", 0, false},
        {"bookmark", Local::Other, "ADD", 2, true},   {"bookmark", Local::Other, "UP", 2, true},
        {"bookmark", Local::Other, "DEL", 1, false},  {"qvbf note", Local::None, "ADD", 1, true},
        {"qvbf note", Local::None, "DEL", 0, false},  {"qvbf note", Local::Same, "UP", 1, true},
        {"qvbf note", Local::Same, "DEL", 0, false},  {"qvbf note", Local::Other, "ADD", 2, true},
        {"qvbf note", Local::Other, "DEL", 1, false}, {"pdf note", Local::None, "ADD", 1, true},
        {"pdf note", Local::None, "DEL", 0, false},   {"pdf note", Local::Same, "UP", 1, true},
        {"pdf note", Local::Same, "DEL", 0, false},   {"pdf note", Local::Other, "ADD", 2, true},
        {"pdf note", Local::Other, "DEL", 1, false},
    };
    for (const MergeCase &c : cases)
    {
        const QString kind = QString::fromLatin1(c.kind);
        const bool bookmark = kind == "bookmark";
        const bool pdf = kind == "pdf note";
        open(pdf);
        // The three kinds name their place differently: a bookmark has a position and no end, a
        // qvbf note has a start and an end of the form "2_0" and "2_8", and a pdf note has a plain
        // number with a rectangle as its end.
        const QString position = pdf ? "3" : (bookmark ? "5" : "2_0");
        const QString end = bookmark ? QString() : (pdf ? kRect : "2_8");
        if (c.local != Local::None)
        {
            const QString localPosition = c.local == Local::Same ? position : (pdf ? "7" : (bookmark ? "9" : "4_0"));
            const QString localEnd = c.local == Local::Same ? end : (pdf ? kOtherRect : "4_6");
            // The local record has no RUID, so in the Same rows the merge can recognise it only by
            // its place. If it failed to, an ADD would leave two records instead of one.
            MarkRecord local = serverRecord(bookmark ? "BOOKMARK" : "NOTE", "ADD", localPosition, localEnd, QString());
            // Marks the record as the local one; the check for Local::Other further down finds it
            // again by this text.
            local.content = "local content";
            local.note = bookmark ? QString() : QStringLiteral("本地笔记");
            // Ten years older than the service's record, so the time never speaks for keeping the
            // local values.
            local.createTime = "2020-01-01 10:00:00";
            // The record goes straight into the document for its kind, without passing through the
            // merge under test.
            m_marks.addServerRecord(local, bookmark ? &m_marks.bookmarkDocument() : &m_marks.noteDocument());
        }
        const MarkRecord s = serverRecord(bookmark ? "BOOKMARK" : "NOTE", c.operation, position, end, "srv-1");
        // The result counts the records handled, not the changes made: it is 1 even for a DEL that
        // finds no local record.
        EXPECT_EQ(servermarks::applyServerRecords(m_marks, {s}), 1);
        const QList<QDomNamedNodeMap> records = m_marks.readRecords(bookmark);
        EXPECT_EQ(records.size(), c.expectedCount) << c.kind << " " << int(c.local) << " " << c.operation;
        bool found = false;
        for (const QDomNamedNodeMap &r : records)
            if (valueOf(r, bookmark ? "POSITION" : "START") == position)
            {
                found = true;
                // For the Same rows this shows that the record made here has taken over the
                // service's id, and the note checks below that it took the service's note and
                // colour too.
                EXPECT_EQ(valueOf(r, "RUID"), "srv-1") << c.kind << " " << int(c.local) << " " << c.operation;
                if (!bookmark)
                {
                    EXPECT_EQ(valueOf(r, "NOTE"), QStringLiteral("服务器笔记")) << c.kind;
                    EXPECT_EQ(valueOf(r, "COLOR"), "#ff0000") << c.kind;
                }
            }
        // For ADD and UP a record must have been found at the service's position; for DEL none may
        // be left there.
        EXPECT_EQ(found, c.expectServerRuid) << c.kind << " " << int(c.local) << " " << c.operation;
        // The local record the service has not seen stays.
        if (c.local == Local::Other)
        {
            bool kept = false;
            for (const QDomNamedNodeMap &r : records)
                kept = kept || valueOf(r, "CONTENT") == "local content";
            EXPECT_TRUE(kept) << c.kind << " " << c.operation;
        }
    }
}

// Both sides have the RUID "r1" and the same position, so the merge must see one bookmark. The
// service's update is from 2030 and the local time from 2031; the later one stays.
TEST_F(ServerMarkMergeTest, AnEarlierServerTimeKeepsTheLocalTime)
{
    open(false);
    MarkRecord local = serverRecord("BOOKMARK", "ADD", "5", QString(), "r1");
    local.createTime = "2031-05-05 05:05:05";
    m_marks.addServerRecord(local, &m_marks.bookmarkDocument());
    MarkRecord s = serverRecord("BOOKMARK", "UP", "5", QString(), "r1");
    servermarks::applyServerRecords(m_marks, {s});
    const QList<QDomNamedNodeMap> records = m_marks.readRecords(true);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(valueOf(records[0], "CREATE_TIME"), "2031-05-05 05:05:05");
}

// A note edited here since the service's copy it started from is never overwritten: when the service's
// text changed too, the note keeps both and the merge says so; a deletion elsewhere leaves the edit.
TEST_F(ServerMarkMergeTest, ANoteEditedOnBothSidesKeepsBothTexts)
{
    // The texts are UTF-8 literals, which is why they are converted with fromUtf8() and not
    // fromLatin1() as the times are.
    struct Case
    {
        const char *operation;
        const char *localSync; // the service copy the local record last agreed with
        const char *localNote;
        const char *serverNote;
        const char *expectedNote;
        bool conflict;
    };
    // The service's copy has the time 10:00. In the first row the local edit started from the
    // 09:00 copy, so both sides changed, and the result is the service's text, a line break, then
    // the local text. In the second it started from the 10:00 copy, so only the local side
    // changed. In the third both sides arrived at the same text, which is kept once and is no
    // conflict.
    const Case cases[] = {
        {"UP", "2030-01-01 09:00:00", "本地改过", "别处改过", "别处改过\n本地改过", true},
        {"UP", "2030-01-01 10:00:00", "本地改过", "原来的", "本地改过", false}, // the service's copy is the one edited
        {"UP", "2030-01-01 09:00:00", "别处改过", "别处改过", "别处改过", false},
        {"DEL", "2030-01-01 09:00:00", "本地改过", "", "本地改过", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.operation) + " " + c.localNote + " " + c.serverNote);
        open(false);
        MarkRecord local = serverRecord("NOTE", "ADD", "2_0", "2_8", "srv-1");
        local.note = QString::fromUtf8(c.localNote);
        local.createTime = "2030-01-01 09:00:00";
        m_marks.addServerRecord(local, &m_marks.noteDocument());
        // The local edit: a new CREATE_TIME, the sync time of the copy it started from.
        QList<QDomNamedNodeMap> records = m_marks.noteDocument().takeRecords("book-1", "user-1", false);
        // The edit is written by hand to give it exact times: 11:00 is later than both sync times
        // in the table, so the note counts as edited in each row. The changed list must go back
        // through setRecords() for the same book and user.
        replaceAttribute(records[0], "CREATE_TIME", "2030-01-01 11:00:00");
        replaceAttribute(records[0], "SYNC_TIME", QString::fromLatin1(c.localSync));
        m_marks.noteDocument().setRecords("book-1", "user-1", records);
        m_marks.noteDocument().save();

        MarkRecord s = serverRecord("NOTE", c.operation, "2_0", "2_8", "srv-1");
        s.note = QString::fromUtf8(c.serverNote);
        int conflicts = 0;
        servermarks::applyServerRecords(m_marks, {s}, &conflicts);
        const QList<QDomNamedNodeMap> merged = m_marks.readRecords(false);
        ASSERT_EQ(merged.size(), 1);
        EXPECT_EQ(valueOf(merged[0], "NOTE"), QString::fromUtf8(c.expectedNote));
        // A conflict is counted only when two different texts had to be joined, not when the local
        // edit simply outlasts an update or a deletion.
        EXPECT_EQ(conflicts, c.conflict ? 1 : 0);
        // Still an edit to send.
        EXPECT_TRUE(servermarks::editedSinceSync(merged[0]));
    }
}

// An unchanged record takes the service's copy and counts as synced with it.
TEST_F(ServerMarkMergeTest, AnUnchangedRecordTakesTheServicesCopy)
{
    open(false);
    // Unlike in the test before, the times are left alone after addServerRecord(), so the note
    // counts as unedited and the service's text replaces it without a conflict.
    MarkRecord local = serverRecord("NOTE", "ADD", "2_0", "2_8", "srv-1");
    local.note = QStringLiteral("原来的");
    local.createTime = "2030-01-01 09:00:00";
    m_marks.addServerRecord(local, &m_marks.noteDocument());
    MarkRecord s = serverRecord("NOTE", "UP", "2_0", "2_8", "srv-1");
    int conflicts = 0;
    servermarks::applyServerRecords(m_marks, {s}, &conflicts);
    const QList<QDomNamedNodeMap> merged = m_marks.readRecords(false);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(valueOf(merged[0], "NOTE"), QStringLiteral("服务器笔记"));
    EXPECT_EQ(valueOf(merged[0], "CREATE_TIME"), "2030-01-01 10:00:00");
    EXPECT_FALSE(servermarks::editedSinceSync(merged[0]));
    EXPECT_EQ(conflicts, 0);
}

// The upload's answer gives the records made here their ids; one deleted while the upload was under way
// is named, so that the service deletes it too.
TEST_F(ServerMarkMergeTest, TheUploadAnswerGivesTheIdsOfTheMarksMadeHere)
{
    open(false);
    // These arguments give the place that the service's record below spells as "2_0" and "2_8".
    ASSERT_EQ(m_marks.addNote(2, 0, 2, 8, QStringLiteral("想法"), "#6BC468", "text a"), 0);
    ASSERT_EQ(m_marks.addNote(4, 0, 4, 6, QString(), "#6BC468", "text b"), 0);
    const QList<QDomNamedNodeMap> made = m_marks.readRecords(false);
    ASSERT_EQ(made.size(), 2);
    const QString sent = valueOf(made[0], "CREATE_TIME");
    // Stands for the service's answer to the first note. Its text and time are set to those of the
    // local note, so nothing seems to have changed since it was sent.
    servermarks::StoredMark first{serverRecord("NOTE", "ADD", "2_0", "2_8", "srv-a"), sent, false};
    first.record.note = QStringLiteral("想法");
    first.record.createTime = sent;
    // No local note lies at "9_0", as if it had been deleted after it was sent; its id therefore
    // comes back from takeStoredMarks().
    servermarks::StoredMark gone{serverRecord("NOTE", "ADD", "9_0", "9_3", "srv-gone"), sent, false};
    EXPECT_EQ(servermarks::takeStoredMarks(m_marks, {first, gone}), QStringList{"srv-gone"});
    const QList<QDomNamedNodeMap> records = m_marks.readRecords(false);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(valueOf(records[0], "RUID"), "srv-a");
    EXPECT_EQ(valueOf(records[0], "NOTE"), QStringLiteral("想法"));
    EXPECT_FALSE(servermarks::editedSinceSync(records[0]));
    // The second note wasn't in the answer, so it has no id and is still waiting to be sent.
    EXPECT_EQ(valueOf(records[1], "RUID"), QString());
    EXPECT_TRUE(servermarks::editedSinceSync(records[1]));
    // The file holds the id, so the next deletion names it.
    ReadingMarks again;
    again.open(m_marks.bookmarkDocument().fileName(), m_marks.noteDocument().fileName());
    again.setBookId("book-1");
    again.setUserId("user-1");
    EXPECT_EQ(valueOf(again.readRecords(false)[0], "RUID"), "srv-a");
}

// An answer of thousands of marks goes into memory first; each document is then written once, not on
// the caller's (the window's) thread, and the marks read back at once, before the files are on the disk.
// An edit made meanwhile is kept.
TEST_F(ServerMarkMergeTest, ALargeAnswerWritesEachDocumentOnceBehindTheCaller)
{
    open(false);
    constexpr int kMarks = 4000;
    QList<MarkRecord> records;
    for (int index = 0; index < kMarks; ++index)
    {
        // One mark in four is a bookmark: 1000 bookmarks and 3000 notes. Positions start at
        // "10_0", which leaves "2_0" free for the note added later.
        const bool bookmark = index % 4 == 0;
        records.append(serverRecord(bookmark ? "BOOKMARK" : "NOTE", "ADD", QStringLiteral("%1_0").arg(index + 10),
                                    bookmark ? QString() : QStringLiteral("%1_9").arg(index + 10),
                                    QStringLiteral("srv-%1").arg(index)));
    }
    // Writes still pending from before must be finished first, or they would be counted as the
    // merge's own.
    datafilewriter::flush();
    const datafilewriter::WriteCounts before = datafilewriter::writeCounts();
    EXPECT_EQ(servermarks::applyServerRecords(m_marks, records), kMarks);
    // No write happened on the calling thread during the merge, yet the reads that follow already
    // find all the marks.
    EXPECT_EQ(datafilewriter::writeCounts().now, before.now);
    EXPECT_EQ(m_marks.readRecords(true).size(), kMarks / 4);
    EXPECT_EQ(m_marks.readRecords(false).size(), kMarks * 3 / 4);

    ASSERT_EQ(m_marks.addNote(2, 0, 2, 8, QStringLiteral("想法"), "#6BC468", "made meanwhile"), 0);
    datafilewriter::flush();
    const datafilewriter::WriteCounts after = datafilewriter::writeCounts();
    // At most one deferred write for each of the two documents, however many marks came in. The
    // single immediate write belongs to the added note.
    EXPECT_LE(after.later - before.later, 2u);
    EXPECT_EQ(after.now - before.now, 1u);
    ReadingMarks again;
    again.open(m_marks.bookmarkDocument().fileName(), m_marks.noteDocument().fileName());
    again.setBookId("book-1");
    again.setUserId("user-1");
    EXPECT_EQ(again.readRecords(true).size(), kMarks / 4);
    // 3000 merged notes and the one added meanwhile, so neither write lost what the other had
    // stored.
    EXPECT_EQ(again.readRecords(false).size(), kMarks * 3 / 4 + 1);

    // The same answer again changes nothing and adds no copies.
    EXPECT_EQ(servermarks::applyServerRecords(again, records), kMarks);
    EXPECT_EQ(again.readRecords(false).size(), kMarks * 3 / 4 + 1);
}

TEST_F(ServerMarkMergeTest, AnEmptyListMergesNothing)
{
    open(false);
    // Nothing to handle gives 0, and the documents stay empty.
    EXPECT_EQ(servermarks::applyServerRecords(m_marks, {}), 0);
    EXPECT_TRUE(m_marks.readRecords(true).isEmpty());
}

} // namespace
