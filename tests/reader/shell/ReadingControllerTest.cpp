#include "reader/data/Json.h"
#include "reader/data/ReadingMarks.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/ReadingController.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

// What the controller asked its owner for: requests by code, offline entries by kind.
struct Asked
{
    QList<int> codes;
    QList<QByteArray> bodies;
    QStringList queued;
    QList<QVariant> values;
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
        QObject::connect(&controller, &ReadingController::signal_queueOffline,
                         [this](const QString &kind, const QVariant &value) {
                             asked.queued.append(kind);
                             asked.values.append(value);
                         });
        marks.setBookId("b1");
        marks.setUserId("u1");
        marks.open(QString::fromStdString(WorkPath("bookmarks.xml")), QString::fromStdString(WorkPath("notes.xml")));
    }
    static ReadingController::Account account(bool online, bool guest)
    {
        ReadingController::Account value;
        value.token = "tok";
        value.online = online;
        value.guest = guest;
        return value;
    }

    ReadingController controller;
    ReadingMarks marks;
    Asked asked;
};

TEST_F(ReadingControllerTest, TheBookPathIsKeptOnceAndNamesTheBooksKind)
{
    EXPECT_TRUE(controller.bookPath().isEmpty());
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
    for (const Case &c : {Case{true, false, 1, 0}, Case{false, false, 0, 1}, Case{false, true, 0, 1}, Case{true, true, 0, 0}})
    {
        SCOPED_TRACE(QString("online %1 guest %2").arg(c.online).arg(c.guest).toStdString());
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
            EXPECT_EQ(asked.values.first().toList().size(), 1);
        }
    }
}

TEST_F(ReadingControllerTest, DeletionsGoAtOnceOrToTheOfflineQueue)
{
    controller.deleteMark("r1", account(true, false));
    EXPECT_FALSE(controller.hasPendingDeletions());
    ASSERT_EQ(asked.codes, QList<int>{ServiceRequests::DeleteMarks.code});
    EXPECT_EQ(asked.bodies.first(), marksync::deletionBody("tok", {"r1"}));

    asked = Asked();
    controller.addPendingDeletion("r2");
    EXPECT_TRUE(controller.hasPendingDeletions());
    controller.deleteMark("r3", account(false, false));
    EXPECT_FALSE(controller.hasPendingDeletions());
    EXPECT_TRUE(asked.codes.isEmpty());
    ASSERT_EQ(asked.queued, QStringList{"delmark"});
    EXPECT_EQ(asked.values.first().toList(), (QVariantList{"r2", "r3"}));

    asked = Asked();
    controller.sendMarkDeletions(account(true, false));
    EXPECT_TRUE(asked.codes.isEmpty());
    EXPECT_TRUE(asked.queued.isEmpty());
}

} // namespace
