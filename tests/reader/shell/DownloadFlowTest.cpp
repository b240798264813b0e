/*
 * Drives the download flow directly, with an empty shelf and no window or service, and watches it
 * through its signals and its state. Tests either start a wish with a book record or set the state
 * flags by hand to enter the flow halfway, then feed it an operation as if the service had
 * answered. The cases cover how a wish is asked for, refused or ended: in none of them does a
 * transfer get going, so the addresses on port 1 are not meant to answer.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ServiceBookInfo.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

class DownloadFlowTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // The spies read these arguments back.
        qRegisterMetaType<QMessageBox::Icon>();
        // The callbacks replace the window. The last one reads the folder member at each call, so
        // a test may set it after SetUp; left empty, there is no place to write a book.
        flow.setHost({[] { return QStringLiteral("u1"); }, [] { return QStringLiteral("t"); },
                      [] { return QStringLiteral("http://127.0.0.1:1/api"); },
                      [this](const QString &) { return folder; }});
    }

    DefaultShelf shelf;
    DownloadsController controller;
    // Built from the shelf and the controller, so it has to stay declared after both: members are
    // constructed in order of declaration and destroyed in reverse.
    DownloadFlow flow{shelf, controller};
    QString folder;
};

// The record has an id but no downloadURL, so the flow cannot start a transfer and asks for a
// "Download" operation instead. The pending flag it sets is what holds back the second wish below.
TEST_F(DownloadFlowTest, ABookWithoutAddressAsksForTheDownloadOperationOnce)
{
    QSignalSpy operations(&flow, &DownloadFlow::signal_operationWanted);
    QSignalSpy inHand(&flow, &DownloadFlow::signal_bookInHand);
    flow.start(readertest::bookRecord({{"bookid", "b1"}}));
    ASSERT_EQ(operations.size(), 1);
    EXPECT_EQ(operations[0][0].toString(), "Download");
    ASSERT_EQ(inHand.size(), 1);
    EXPECT_EQ(inHand[0], (QList<QVariant>{"b1", true}));
    EXPECT_TRUE(flow.state().requested);
    EXPECT_TRUE(flow.state().operationPending);
    EXPECT_FALSE(flow.state().fullDownload);
    // The operation is still unanswered: a second wish sends nothing.
    flow.request("b1");
    EXPECT_EQ(operations.size(), 1);
}

// A running download is faked through the state. The id decides the text: asking for b1 again
// names the current book, asking for b2 says that another book of the shelf is loading. Neither
// may send an operation.
TEST_F(DownloadFlowTest, OneDownloadAtATime)
{
    const struct
    {
        const char *bookId;
        QString text;
    } cases[] = {{"b1", QStringLiteral("当前书籍正在下载，请稍候再试")},
                 {"b2", QStringLiteral("当前书架有书籍正在下载，请稍后再试")}};
    flow.state().downloading = true;
    flow.state().bookId = "b1";
    for (const auto &c : cases)
    {
        // The spies are created anew for each case, so the expected count of one holds for both.
        QSignalSpy messages(&flow, &DownloadFlow::signal_message);
        QSignalSpy operations(&flow, &DownloadFlow::signal_operationWanted);
        flow.start(readertest::bookRecord({{"bookid", c.bookId}}));
        ASSERT_EQ(messages.size(), 1) << c.bookId;
        EXPECT_EQ(messages[0][2].toString(), c.text);
        EXPECT_EQ(operations.size(), 0);
    }
}

// A default BookOperation carries no address. The flow then has to undo the whole wish: end the
// wait, tell the user and clear both flags, since a flag left set would block the next attempt.
TEST_F(DownloadFlowTest, AnOperationWithoutAddressEndsTheWishWithABox)
{
    flow.state().requested = true;
    flow.state().operationPending = true;
    QSignalSpy messages(&flow, &DownloadFlow::signal_message);
    QSignalSpy waits(&flow, &DownloadFlow::signal_waitDone);
    flow.startOperation(BookOperation{}, false, QString(), "b1");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][2].toString(), QStringLiteral("无法获得下载地址，下载失败。"));
    EXPECT_EQ(waits.size(), 1);
    EXPECT_FALSE(flow.state().requested);
    EXPECT_FALSE(flow.state().operationPending);
    EXPECT_FALSE(flow.state().downloading);
}

TEST_F(DownloadFlowTest, AFileThatCannotBeWrittenLeavesNoWorker)
{
    BookOperation operation;
    operation.download.streamingReadFlag = true;
    // The operation does have an address, so the flow gets past the refusal tested above and fails
    // on the file instead.
    operation.download.qvbfUrl = "http://127.0.0.1:1/book";
    flow.state().requested = true;
    QSignalSpy messages(&flow, &DownloadFlow::signal_message);
    // No folder: the book's id cannot name one.
    flow.startOperation(operation, false, QString(), "b1");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][2].toString(), QStringLiteral("无法下载，文件被占用。"));
    EXPECT_EQ(flow.worker(), nullptr);
    EXPECT_FALSE(flow.state().downloading);
    EXPECT_TRUE(flow.state().idle);
}

// Here requested is false while the operation is still pending, as when the wish was dropped
// before the answer came. The answer must end the wait and ask for no progress on the entry;
// finish() then returns false.
TEST_F(DownloadFlowTest, AListedBookNoLongerWantedStopsTheWish)
{
    flow.state().operationPending = true;
    QSignalSpy waits(&flow, &DownloadFlow::signal_waitDone);
    QSignalSpy entries(&flow, &DownloadFlow::signal_entryProgressWanted);
    flow.startListed(BookOperation{}, false, "b1");
    EXPECT_EQ(waits.size(), 1);
    EXPECT_EQ(entries.size(), 0);
    EXPECT_FALSE(flow.state().operationPending);
    EXPECT_FALSE(flow.finish());
}

} // namespace
