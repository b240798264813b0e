/*
 * Pins down the helper functions that turn the state of a book being read into what is sent and
 * stored: capped reading times, the closing message, split positions, request bodies, record maps
 * and shelf attributes. Each test passes in its own dates and values, so no clock, window or
 * service takes part and the expected text is exact. A position travels as text such as "3_17" and
 * is split into two numbers only where a request needs them.
 */
#include "reader/shell/ReadingRecords.h"

#include <gtest/gtest.h>

namespace
{

using namespace readingrecords;

TEST(ReadingRecordsTest, LengthTimeIsCappedByTheTimeTheBookWasOpen)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0, 0));
    // The result is the smaller of the counted seconds and the span between the two times, and not
    // below 0. 2400 counted in a span of 1500 gives 1500, while 600 stays 600. An end 5 seconds
    // before the start gives 0, as does a count of -3.
    EXPECT_EQ(lengthTime(2400, start, start.addSecs(1500)), 1500);
    EXPECT_EQ(lengthTime(600, start, start.addSecs(1500)), 600);
    EXPECT_EQ(lengthTime(600, start, start.addSecs(-5)), 0);
    EXPECT_EQ(lengthTime(-3, start, start.addSecs(10)), 0);
}

TEST(ReadingRecordsTest, FinishedDurationTable)
{
    struct Case
    {
        qint64 seconds;
        QString duration;
    };
    // Both limits are tested at their edge. Below 1800 seconds there is no text; 3600 itself still
    // counts in minutes, and hours appear from 3601 on. 7384 is 2 * 3600 + 3 * 60 + 4.
    for (const Case &c : QList<Case>{{0, ""},
                                     {1799, ""},
                                     {1800, QStringLiteral("30分钟0秒")},
                                     {3600, QStringLiteral("60分钟0秒")},
                                     {3601, QStringLiteral("1小时0分钟1秒")},
                                     {7384, QStringLiteral("2小时3分钟4秒")}})
        EXPECT_EQ(finishedDuration(c.seconds), c.duration) << c.seconds;
    EXPECT_EQ(finishedMessage(1800), QStringLiteral("恭喜您又读完一本书，用时30分钟0秒！"));
    EXPECT_TRUE(finishedMessage(1799).isEmpty());
}

TEST(ReadingRecordsTest, PositionSplit)
{
    EXPECT_EQ(splitPosition("12_34"), qMakePair(QString("12"), QString("34")));
    // Empty parts are dropped, so a doubled underscore still leaves two parts. One part or three
    // make the whole position fall back to "0" and "0"; the 12 of a lone "12" is not kept.
    EXPECT_EQ(splitPosition("12__34"), qMakePair(QString("12"), QString("34")));
    EXPECT_EQ(splitPosition("12"), qMakePair(QString("0"), QString("0")));
    EXPECT_EQ(splitPosition("1_2_3"), qMakePair(QString("0"), QString("0")));
    EXPECT_EQ(splitPosition(""), qMakePair(QString("0"), QString("0")));
}

TEST(ReadingRecordsTest, RequestBodies)
{
    EXPECT_EQ(addReadingBookBody("b1", "3_17", "2.0.1", "wifi", "tok.en"),
              "BookId=b1&StartParam=3&StartCharIndex=17&version=2.0.1&networktype=wifi&SessionId=tok.en");
    EXPECT_EQ(readingPositionBody("b1", "tok"), "BookId=b1&SessionId=tok");
    EXPECT_EQ(readingPositionBody("b1", "tok", "1"), "BookId=b1&SessionId=tok&PageNo=1");
}

TEST(ReadingRecordsTest, ARecordOfAPdfAndOfAQvbfBook)
{
    ReadingState state;
    state.bookId = "b1";
    state.openTime = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0));
    state.now = state.openTime.addSecs(1500);
    state.progress = 35;
    state.pageCount = "117";
    state.currentPage = "0";
    // More than the 1500 seconds between openTime and now, so the cap of lengthTime shows up in
    // the record below.
    state.readingSeconds = 2400;
    QVariantMap record = readingRecord(state);
    EXPECT_EQ(record.value("bookid"), "b1");
    EXPECT_EQ(record.value("starttime"), "2026-03-01 10:00:00");
    EXPECT_EQ(record.value("endtime"), "2026-03-01 10:25:00");
    EXPECT_EQ(record.value("readjd"), "35");
    EXPECT_EQ(record.value("sumpage"), "117");
    EXPECT_EQ(record.value("nowpage"), "0");
    // The flag is the text "true" or "false" and follows qvbf; lengthtime is compared as a number.
    EXPECT_EQ(record.value("lsflag"), "false");
    EXPECT_EQ(record.value("lengthtime"), 1500);
    state.qvbf = true;
    EXPECT_EQ(readingRecord(state).value("lsflag"), "true");
}

TEST(ReadingRecordsTest, ANegativeProgressStartsAtTheBeginning)
{
    int progress = -1;
    QString position = "7";
    // Both arguments are changed in place: a negative progress resets the position too, even
    // though "7" was set.
    normalise(progress, position);
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(position, "0");
    progress = 20;
    // The assignment yields position itself, so the call sets the string and hands over that same
    // string.
    normalise(progress, position = "5_6");
    EXPECT_EQ(position, "5_6");
}

TEST(ReadingRecordsTest, ShelfAttributes)
{
    ShelfState state;
    state.progress = 40;
    state.position = "3";
    state.doublePage = true;
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 5, 6));
    QMap<QString, QString> values = shelfAttributes(state, now);
    EXPECT_EQ(values.value("readprogress"), "40");
    EXPECT_EQ(values.value("position"), "3");
    EXPECT_EQ(values.value("readtime"), "2026-03-01 14:05:06");
    EXPECT_EQ(values.value("doublepage"), "true");
    // The key is missing without a side bar, which keeps that state apart from a side bar that is
    // hidden and stored as "false".
    EXPECT_FALSE(values.contains("sideshow"));
    state.withSideBar = true;
    state.sideBarShown = false;
    EXPECT_EQ(shelfAttributes(state, now).value("sideshow"), "false");
}

} // namespace
