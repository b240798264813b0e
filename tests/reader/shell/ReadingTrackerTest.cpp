/*
 * Exercises the tracker that reports reading progress and the end of a book, against a fake window
 * that notes request codes and attribute changes instead of acting on them. Tests either call the
 * tracker as the reading view would, or hand it a ready-made service answer, then compare the
 * notes. The end-reported flag links the two directions: reaching the end sets it and suppresses a
 * repeat, and the answer to marking a book as read clears it.
 */
#include "reader/shell/ReadingTracker.h"
#include "reader/data/Json.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/BookOpener.h"
#include "tests/reader/shell/FakeReadingWindow.h"
#include "tests/reader/support/ReaderTest.h"

#include <gtest/gtest.h>

namespace
{

class ReadingTrackerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        // The opener takes the tracker in its constructor, so the link back can only be set once
        // both exist.
        tracker.setOpener(&opener);
        host.book.record() = readertest::bookRecord({{"bookid", "b1"}, {"complete", "false"}});
    }

    // Builds a reply with status 1 and the given values, so the tests need no network.
    static ServiceAnswer answer(const QVariantMap &values)
    {
        ServiceAnswer reply;
        reply.values = values;
        reply.status = 1;
        return reply;
    }

    // The order of these members matters: the tracker is built from the host, and the opener from
    // both. Destruction runs the other way round.
    readertest::FakeReadingWindow host;
    ReadingTracker tracker{host.trackerRoles(), host.controller, host.book};
    BookOpener opener{host.openerRoles(), host.controller, host.book, tracker};
};

// The end of a book is reported once, online, for a book not yet read and a reader who is not a guest.
TEST_F(ReadingTrackerTest, TheEndOfABookIsReportedOnceOnlineForABookNotYetRead)
{
    struct Case
    {
        const char *name;
        bool online;
        bool guest;
        bool complete;
        bool reportedBefore;
        bool asks;
        bool reportedAfter;
    };
    // Only the first row sends the question. Offline is the one case that leaves the flag unset,
    // so the end can still be reported once online; a guest or a book already read sets the flag
    // without asking.
    const Case cases[] = {
        {"first end", true, false, false, false, true, true},
        {"offline", false, false, false, false, false, false},
        {"already reported", true, false, false, true, false, true},
        {"book already read", true, false, true, false, false, true},
        {"guest", true, true, false, false, false, true},
    };
    for (const Case &c : cases)
    {
        // One host serves all rows, so the codes of the row before must go.
        host.sentCodes.clear();
        host.online = c.online;
        host.guest = c.guest;
        host.book.record().complete = c.complete ? "true" : "false";
        tracker.setEndReported(c.reportedBefore);
        tracker.endReached();
        EXPECT_EQ(host.sentCodes, c.asks ? QList<int>{ServiceRequests::ReadingState.code} : QList<int>{}) << c.name;
        EXPECT_EQ(tracker.isEndReported(), c.reportedAfter) << c.name;
    }
}

TEST_F(ReadingTrackerTest, TheServiceSayingTheBookIsReadMarksItAndKeepsTheEarlierReadingTime)
{
    tracker.onReadingState(answer({{"isfinish", true}, {"readinglen", 75}}));
    EXPECT_EQ(host.calls, QStringList{"attribute b1 complete=true"});
    EXPECT_EQ(tracker.earlierReadingSeconds(), 75);
    EXPECT_TRUE(tracker.isEndReported());

    host.calls.clear();
    // The second answer replaces the earlier seconds, 75 by 80, and does not add to them.
    tracker.onReadingState(answer({{"isfinish", true}, {"readinglen", 80}}));
    EXPECT_TRUE(host.calls.isEmpty()) << "a book already marked is not marked again";
    EXPECT_EQ(tracker.earlierReadingSeconds(), 80);
}

TEST_F(ReadingTrackerTest, AMarkAsReadAnswerMarksTheBookAndAllowsTheNextEnd)
{
    // Set beforehand, so that the false below is the work of the answer.
    tracker.setEndReported(true);
    tracker.onReadingFinishedAnswer(answer({}));
    EXPECT_EQ(host.calls, QStringList{"attribute b1 complete=true"});
    EXPECT_FALSE(tracker.isEndReported());
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("标记成功。")});
}

TEST_F(ReadingTrackerTest, WithoutAnOpenBookNothingIsSavedOrReported)
{
    // The fixture gives the book in hand a record but opens no book. Every call up to the position
    // offer must therefore leave no attribute change and no request.
    tracker.saveReadingState();
    tracker.reportReading(40, "3");
    tracker.onReadingPosition(answer({{"pageno", "4"}}));
    tracker.onReadingBookAnswer(answer({{"startparar_charindex", "2_0"}}));
    QString target;
    EXPECT_FALSE(tracker.offerServerPosition(0, target));
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(host.sentCodes.isEmpty());
    // The state question still names the book in hand by its record.
    tracker.sendReadingFinished();
    EXPECT_EQ(host.sentCodes, QList<int>{ServiceRequests::ReadingState.code});
}

} // namespace
