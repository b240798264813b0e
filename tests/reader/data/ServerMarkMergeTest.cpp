#include "reader/data/ServerMarkMerge.h"

#include "reader/data/Json.h"
#include "tests/reader/data/DataTestSupport.h"

#include <gtest/gtest.h>

namespace
{

QString valueOf(const QDomNamedNodeMap &record, const char *name)
{
    return record.namedItem(QString::fromLatin1(name)).nodeValue();
}

MarkRecord serverRecord(const QString &type, const QString &operation, const QString &position, const QString &end,
                        const QString &ruid)
{
    MarkRecord record;
    record.type = type;
    record.operation = operation;
    record.position = position;
    record.end = end;
    record.ruid = ruid;
    record.createTime = "2030-01-01 10:00:00";
    record.content = "server content " + position + end;
    record.note = type == "BOOKMARK" ? QString() : QStringLiteral("服务器笔记");
    record.color = type == "BOOKMARK" ? QString() : "#ff0000";
    return record;
}

enum class Local
{
    None,
    Same,
    Other,
};

struct MergeCase
{
    const char *kind; // "bookmark", "qvbf note", "pdf note"
    Local local;
    const char *operation;
    int expectedCount;
    bool expectServerRuid; // the record at the service's identity carries the service's RUID
};

class ServerMarkMergeTest : public datatest::DataTest
{
protected:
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
    int m_round = 0;
};

const QString kRect = QStringLiteral("{\"bottom\":20,\"left\":1,\"right\":30,\"top\":10}");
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
        const QString position = pdf ? "3" : (bookmark ? "5" : "2_0");
        const QString end = bookmark ? QString() : (pdf ? kRect : "2_8");
        if (c.local != Local::None)
        {
            const QString localPosition = c.local == Local::Same ? position : (pdf ? "7" : (bookmark ? "9" : "4_0"));
            const QString localEnd = c.local == Local::Same ? end : (pdf ? kOtherRect : "4_6");
            MarkRecord local = serverRecord(bookmark ? "BOOKMARK" : "NOTE", "ADD", localPosition, localEnd, QString());
            local.content = "local content";
            local.note = bookmark ? QString() : QStringLiteral("本地笔记");
            local.createTime = "2020-01-01 10:00:00";
            m_marks.addServerRecord(local, bookmark ? &m_marks.bookmarkDocument() : &m_marks.noteDocument());
        }
        const MarkRecord s = serverRecord(bookmark ? "BOOKMARK" : "NOTE", c.operation, position, end, "srv-1");
        EXPECT_EQ(servermarks::applyServerRecords(m_marks, {s}), 1);
        const QList<QDomNamedNodeMap> records = m_marks.readRecords(bookmark);
        EXPECT_EQ(records.size(), c.expectedCount) << c.kind << " " << int(c.local) << " " << c.operation;
        bool found = false;
        for (const QDomNamedNodeMap &r : records)
            if (valueOf(r, bookmark ? "POSITION" : "START") == position)
            {
                found = true;
                EXPECT_EQ(valueOf(r, "RUID"), "srv-1") << c.kind << " " << int(c.local) << " " << c.operation;
                if (!bookmark)
                {
                    EXPECT_EQ(valueOf(r, "NOTE"), QStringLiteral("服务器笔记")) << c.kind;
                    EXPECT_EQ(valueOf(r, "COLOR"), "#ff0000") << c.kind;
                }
            }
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

TEST_F(ServerMarkMergeTest, AnEmptyListMergesNothing)
{
    open(false);
    EXPECT_EQ(servermarks::applyServerRecords(m_marks, {}), 0);
    EXPECT_TRUE(m_marks.readRecords(true).isEmpty());
}

} // namespace
