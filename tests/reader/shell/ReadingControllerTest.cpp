/*
 * Drives a ReadingController with no service behind it: the fixture leads its signals and its
 * sender into the lists of asked, and the tests compare the request codes, bodies and offline
 * entries found there. The online and guest flags of the account decide whether something is sent,
 * queued or left alone. Tests empty asked between steps, but controller and marks keep their
 * state, so bookmarks and pending deletions from an earlier step still count in a later one.
 */
#include "reader/common/ReaderSettings.h"
#include "reader/data/Json.h"
#include "reader/data/ReadingMarks.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/ReadingRecords.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/shell/ReadingController.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace
{

// What the controller asked its owner for: requests by code, offline entries by kind.
struct Asked
{
    // Filled together with bodies, so one index names one request, and the order is the order of
    // sending.
    QList<int> codes;
    QList<QByteArray> bodies;
    QStringList queued;
    // Kinds that are queued and sent at once, kept apart from those in queued that just wait.
    QStringList queuedToSend;
    // Shared by both queue signals, so an index here matches one in queued only while nothing has
    // come through signal_queueAndSend.
    QList<QVariant> values;
    QList<QVariantMap> kept;
};

class ReadingControllerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        readertest::ReaderTest::SetUp();
        QObject::connect(&controller, &ReadingController::signal_send, [this](const ServiceRequest &request, const QByteArray &body) {
            asked.codes.append(request.code);
            asked.bodies.append(body);
        });
        // Requests leave the controller by the signal above or by this sender; both write to the
        // same lists, so a test needn't know which way was taken. The answer callback is dropped,
        // so no request here ever gets a reply.
        controller.setSender([this](const ServiceRequest &request, const QByteArray &body, ServiceAnswered) {
            asked.codes.append(request.code);
            asked.bodies.append(body);
        });
        QObject::connect(&controller, &ReadingController::signal_keepReadingRecord,
                         [this](const QVariantMap &record) { asked.kept.append(record); });
        QObject::connect(&controller, &ReadingController::signal_queueOffline,
                         [this](const QString &kind, const QVariant &value) {
                             asked.queued.append(kind);
                             asked.values.append(value);
                         });
        QObject::connect(&controller, &ReadingController::signal_queueAndSend,
                         [this](const QString &kind, const QVariant &value) {
                             asked.queuedToSend.append(kind);
                             asked.values.append(value);
                         });
        // The same ids as in the calls and the account below, so marks, book and reader belong
        // together.
        marks.setBookId("b1");
        marks.setUserId("u1");
        marks.open(QString::fromStdString(WorkPath("bookmarks.xml")), QString::fromStdString(WorkPath("notes.xml")));
    }
    // Only the two flags vary; the fixed token and ids let the tests spell out the expected
    // bodies.
    static ReadingController::Account account(bool online, bool guest)
    {
        ReadingController::Account value;
        value.token = "tok";
        value.online = online;
        value.guest = guest;
        value.userId = "u1";
        value.userName = "reader one";
        value.institutionId = "i9";
        return value;
    }

    ReadingController controller;
    ReadingMarks marks;
    Asked asked;
};

TEST_F(ReadingControllerTest, TheBookPathIsKeptOnceAndNamesTheBooksKind)
{
    EXPECT_TRUE(controller.bookPath().isEmpty());
    // The two paths differ in nothing but the extension, so that alone decides the kind: .qvbf
    // gives true, .pdf false.
    controller.setBookPath("/books/u1/b1/b1.qvbf");
    EXPECT_EQ(controller.bookPath(), "/books/u1/b1/b1.qvbf");
    EXPECT_TRUE(controller.isQvbfBook());
    controller.setBookPath("/books/u1/b1/b1.pdf");
    EXPECT_FALSE(controller.isQvbfBook());
    controller.clearBook();
    EXPECT_TRUE(controller.bookPath().isEmpty());
}

TEST_F(ReadingControllerTest, ServerMarksAreAskedForWithTheFetchBody)
{
    controller.requestServerMarks("b1", "2024-01-01", account(true, false));
    // Comparing the whole list checks the count too, and ASSERT stops the test before first() is
    // called on an empty list.
    ASSERT_EQ(asked.codes, QList<int>{ServiceRequests::ServerMarks.code});
    EXPECT_EQ(asked.bodies.first(), marksync::fetchBody("b1", "2024-01-01", "tok"));
}

TEST_F(ReadingControllerTest, MarksGoUpOnlineWaitOfflineAndStayWithAGuestOnline)
{
    controller.setBookPath("/books/u1/b1/b1.pdf");
    marks.setPdfBook(true);
    marks.setPdfBookmark(true, 3, "page 3");
    ASSERT_EQ(marks.readRecords(true).size(), 1);
    struct Case
    {
        bool online;
        bool guest;
        int sent;
        int queued;
    };
    // Being offline queues the marks for a guest as for a reader; a guest online gets neither a
    // request nor a queue entry.
    for (const Case &c : {Case{true, false, 1, 0}, Case{false, false, 0, 1}, Case{false, true, 0, 1}, Case{true, true, 0, 0}})
    {
        SCOPED_TRACE(QString("online %1 guest %2").arg(c.online).arg(c.guest).toStdString());
        // The bookmark itself stays. The upload in the first case gets no answer, so the mark
        // still counts as unsent and the offline cases queue it again.
        asked = Asked();
        controller.uploadMarks(marks, "b1", account(c.online, c.guest));
        EXPECT_EQ(asked.codes.size(), c.sent);
        EXPECT_EQ(asked.queued.size(), c.queued);
        if (c.sent)
        {
            EXPECT_EQ(asked.codes.first(), ServiceRequests::UploadMarks.code);
            const QVariantList items = parseJson(asked.bodies.first()).toMap().value("BookMarkList").toList();
            EXPECT_EQ(items.size(), 1);
        }
        if (c.queued)
        {
            EXPECT_EQ(asked.queued.first(), "bookmark");
            // One queue entry holds the whole list of marks, here a list of one.
            EXPECT_EQ(asked.values.first().toList().size(), 1);
        }
    }
}

TEST_F(ReadingControllerTest, DeletionsGoAtOnceOrToTheOfflineQueue)
{
    // Online the deletion is kept in the queue until the service confirms it, and sent at once.
    controller.deleteMark("r1", account(true, false));
    // The id has been handed over in the queue entry, so the controller doesn't hold it as well.
    EXPECT_FALSE(controller.hasPendingDeletions());
    EXPECT_TRUE(asked.codes.isEmpty());
    ASSERT_EQ(asked.queuedToSend, QStringList{"delmark"});
    EXPECT_EQ(asked.values.first().toList(), QVariantList{"r1"});
    asked = Asked();
    // sendMarkDeletions takes its ids from those added here, not from the earlier deleteMark call.
    controller.addPendingDeletion("r1");
    controller.sendMarkDeletions(account(true, false));
    ASSERT_EQ(asked.codes, QList<int>{ServiceRequests::DeleteMarks.code});
    EXPECT_EQ(asked.bodies.first(), marksync::deletionBody("tok", {"r1"}));

    asked = Asked();
    // Sending r1 took it off the pending ids, even with no answer: the offline entry below holds
    // r2 and r3 but not r1.
    controller.addPendingDeletion("r2");
    EXPECT_TRUE(controller.hasPendingDeletions());
    // Offline, the new id joins those already pending in one entry, oldest first, and the pending
    // list is emptied.
    controller.deleteMark("r3", account(false, false));
    EXPECT_FALSE(controller.hasPendingDeletions());
    EXPECT_TRUE(asked.codes.isEmpty());
    ASSERT_EQ(asked.queued, QStringList{"delmark"});
    EXPECT_EQ(asked.values.first().toList(), (QVariantList{"r2", "r3"}));

    asked = Asked();
    // With no ids pending there is no request at all, rather than one with an empty list.
    controller.sendMarkDeletions(account(true, false));
    EXPECT_TRUE(asked.codes.isEmpty());
    EXPECT_TRUE(asked.queued.isEmpty());
}

// A mark the service holds as it is here does not go up again; an edit since does, with the copy it
// started from.
TEST_F(ReadingControllerTest, OnlyMarksChangedSinceTheLastSyncGoUp)
{
    controller.setBookPath("/books/u1/b1/b1.pdf");
    marks.setPdfBook(true);
    // A bookmark as the service would return it, with its own ruid. Added through addServerRecord,
    // it counts as already held there, unlike the page 3 bookmark made locally below.
    MarkRecord held;
    held.ruid = "r1";
    held.type = "BOOKMARK";
    held.position = "2";
    held.content = "page 2";
    held.createTime = "2024-01-02 03:04:05";
    marks.addServerRecord(held, &marks.bookmarkDocument());
    marks.setPdfBookmark(true, 3, "page 3");
    controller.uploadMarks(marks, "b1", account(true, false));
    ASSERT_EQ(asked.codes, QList<int>{ServiceRequests::UploadMarks.code});
    // Of the two bookmarks, on pages 2 and 3, just the local one goes up, so the single item has
    // StartParam 3.
    const QVariantList items = parseJson(asked.bodies.first()).toMap().value("BookMarkList").toList();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toMap().value("StartParam").toString(), "3");

    // Nothing changed: nothing goes up.
    asked = Asked();
    // Takes the page 3 bookmark away again and leaves the one the service holds. With no item to
    // send, uploadMarks makes no request.
    marks.setPdfBookmark(false, 3, QString());
    controller.uploadMarks(marks, "b1", account(true, false));
    EXPECT_TRUE(asked.codes.isEmpty());
}

// Read offline, the position waits in the offline queue with the record; once sent, only the last
// position of each book goes.
TEST_F(ReadingControllerTest, APositionReadOfflineIsQueuedAndTheLastOneSent)
{
    // No bookmark is set in this test, so the position is queued even when there are no marks to
    // go with it.
    controller.reportReading({{"bookid", "b1"}}, marks, true, "12_3", account(false, false));
    ASSERT_TRUE(asked.queued.contains("position"));
    // The index from queued is valid in values because this step puts nothing through
    // signal_queueAndSend.
    const QVariant entry = asked.values.at(asked.queued.indexOf("position"));
    EXPECT_EQ(entry.toMap(), ReadingController::positionEntry("b1", true, "12_3"));

    asked = Asked();
    // Three entries for two books give two requests: b1 with 12_3, its 1_0 being dropped, and p2
    // with 7. b1 goes first although its last entry stands third.
    controller.sendQueuedPositions({ReadingController::positionEntry("b1", true, "1_0"),
                                    ReadingController::positionEntry("p2", false, "7"),
                                    ReadingController::positionEntry("b1", true, "12_3")},
                                   account(true, false));
    ASSERT_EQ(asked.codes,
              (QList<int>{ServiceRequests::AddReadingBook.code, ServiceRequests::SaveReadingPosition.code}));
    // A QVBF position is split at the underscore, 12_3 into 12 and 3, while the PDF position below
    // goes as it is.
    EXPECT_TRUE(asked.bodies[0].contains("StartParam=12&StartCharIndex=3")) << asked.bodies[0].constData();
    EXPECT_EQ(asked.bodies[1], readingrecords::readingPositionBody("p2", "tok", "7"));
}

TEST_F(ReadingControllerTest, PositionAndReadingStateRequestsCarryTheirBodies)
{
    struct Case
    {
        const char *name;
        // Holds the call under test, so that one loop can run and check requests made by different
        // methods.
        std::function<void(ReadingController &)> ask;
        int code;
        QByteArray body;
    };
    // The lambdas below capture this by reference, so it must outlive the table.
    const ReadingController::Account reader = account(true, false);
    const QString version = ReaderSettings::current().appVersion();
    // The bool argument picks the request: for a QVBF book positions use AddReadingBook and
    // ReadingBook, for a PDF SaveReadingPosition and ReadingPosition. The last case has a blank in
    // its id to show the escaping: "b 1" becomes b%201.
    const Case cases[] = {
        {"qvbf position", [&](ReadingController &c) { c.reportPosition("b1", true, "12_3", reader); },
         ServiceRequests::AddReadingBook.code,
         readingrecords::addReadingBookBody("b1", "12_3", version, connectionStateText(), "tok")},
        {"pdf page", [&](ReadingController &c) { c.reportPosition("b1", false, "7", reader); },
         ServiceRequests::SaveReadingPosition.code, readingrecords::readingPositionBody("b1", "tok", "7")},
        {"qvbf last position", [&](ReadingController &c) { c.requestLastPosition("b1", true, reader); },
         ServiceRequests::ReadingBook.code, ShelfRequests::readingPositionBody("b1", "tok")},
        {"pdf last page", [&](ReadingController &c) { c.requestLastPosition("b1", false, reader); },
         ServiceRequests::ReadingPosition.code, readingrecords::readingPositionBody("b1", "tok")},
        {"reading state", [&](ReadingController &c) { c.requestReadingState("b1", reader); },
         ServiceRequests::ReadingState.code, serializeJson(QVariantMap{{"Token", "tok"}, {"BookId", "b1"}})},
        {"read to the end", [&](ReadingController &c) { c.markBookRead("b 1", reader); },
         ServiceRequests::ReadingFinished.code, "Token=tok&BookId=b%201"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        asked = Asked();
        c.ask(controller);
        ASSERT_EQ(asked.codes, QList<int>{c.code});
        EXPECT_EQ(asked.bodies.first(), c.body);
        // Online, none of these calls may leave an offline entry besides its request.
        EXPECT_TRUE(asked.queued.isEmpty());
    }
}

TEST_F(ReadingControllerTest, ReadingRecordsGoUpInTheirEnvelopeWithTheReader)
{
    const QVariantList records{QVariantMap{{"bookid", "b1"}}, QVariantMap{{"bookid", "b2"}}};
    controller.sendReadingRecords(records, account(true, false));
    ASSERT_EQ(asked.codes, QList<int>{ServiceRequests::OfflineReading.code});
    const QVariantMap body = parseJson(asked.bodies.first()).toMap();
    // Both records travel in one request and keep their order; who read them is stated once,
    // beside the list.
    EXPECT_EQ(body.value("offlinereadlist").toList(), records);
    EXPECT_EQ(body.value("userid").toString(), "u1");
    EXPECT_EQ(body.value("username").toString(), "reader one");
    EXPECT_EQ(body.value("pinstid").toString(), "i9");
    EXPECT_EQ(body.value("SessionId").toString(), "tok");
    EXPECT_EQ(body.value("version").toString(), ReaderSettings::current().appVersion());
}

TEST_F(ReadingControllerTest, AReadingSessionGoesUpWithMarksPositionAndDeletionsOrWaitsOffline)
{
    controller.setBookPath("/books/u1/b1/b1.pdf");
    marks.setPdfBook(true);
    marks.setPdfBookmark(true, 3, "page 3");
    const QVariantMap record{{"bookid", "b1"}, {"nowpage", "3"}};
    struct Case
    {
        bool online;
        bool guest;
        QList<int> codes;
        QStringList queued;
        int kept;
    };
    // The codes are compared in order: record, marks, position, deletions. A guest online skips
    // the marks. Offline there are no requests, and the record goes out through
    // signal_keepReadingRecord, so it is counted in kept and not in queued.
    const Case cases[] = {
        {true, false,
         {ServiceRequests::OfflineReading.code, ServiceRequests::UploadMarks.code,
          ServiceRequests::SaveReadingPosition.code, ServiceRequests::DeleteMarks.code},
         {},
         0},
        {true, true, {ServiceRequests::OfflineReading.code, ServiceRequests::SaveReadingPosition.code, ServiceRequests::DeleteMarks.code}, {}, 0},
        {false, false, {}, {"bookmark", "position"}, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("online %1 guest %2").arg(c.online).arg(c.guest).toStdString());
        asked = Asked();
        // Added anew for each online case, since the report sends the deletion and clears it. The
        // offline case starts with none, so no delmark entry is expected there.
        if (c.online)
            controller.addPendingDeletion("r1");
        controller.reportReading(record, marks, false, "4", account(c.online, c.guest));
        EXPECT_EQ(asked.codes, c.codes);
        EXPECT_EQ(asked.queued, c.queued);
        ASSERT_EQ(asked.kept.size(), c.kept);
        if (c.kept)
        {
            // The record is kept just as it was passed in, with nothing added.
            EXPECT_EQ(asked.kept.first(), record);
        }
        // Holds right after sending, without waiting for the service to answer.
        EXPECT_FALSE(controller.hasPendingDeletions());
    }
}

} // namespace
