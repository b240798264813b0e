// A link clicked in the online library while a book is open: Quilfer hands it to the running reader
// and reports success, the reader asks, keeps the place in the open book (the service has it),
// downloads the new book from its address and opens it from its tile; answered "否", the book's address
// is still asked for but nothing is downloaded. A link to a book already on the shelf is only told so.
// With no reader running, the reader started with the link logs the member in first and then takes the
// book the same way.

#include "reader/common/SingleInstanceLock.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ReadingSide.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QComboBox>
#include <QProcess>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

class HandOffJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const testsupport::ServiceBook reading = qvbfBook("h1", QStringLiteral("山中夜读"));
        testsupport::ServiceBook linked = reading;
        linked.bookId = "h2";
        linked.title = QStringLiteral("夜雨集");
        startService({reading, linked});
    }

    // Quilfer hands a link to the running reader and reports success; true once the reader said the text.
    bool handOver(const QString &bookId, const QString &said)
    {
        QProcess quilfer;
        quilfer.start(readertest::programFolder() + "/Quilfer",
                      {"qvreader://open?bookid=" + bookId + "&type=1&from=web"});
        EXPECT_TRUE(quilfer.waitForFinished(20000));
        EXPECT_EQ(quilfer.exitCode(), 0);
        return waitUntil([&] { return prompter().texts().contains(said); });
    }
};

TEST_F(HandOffJourneyTest, ALinkWhileReadingDownloadsItsBookAndKeepsThePlaceInTheOpenOne)
{
    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {"h1"}));
    ASSERT_TRUE(download(window, "h1"));
    ReadWidget *view = openQvbf(window, "h1");
    ASSERT_NE(view, nullptr);
    // The place before the turn is the record's ("0" for a book never read): the wait is for the new one.
    const QString start = view->position();
    QTest::mouseClick(window.readingSide().toolBar()->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return view->currentPage() == 1 && view->position() != QStringLiteral("0_0") && view->position() != start;
    }));
    const QString place = view->position();

    prompter().clear();
    prompter().answer(0); // 是否立即下载？ "是"
    QProcess quilfer;
    quilfer.start(readertest::programFolder() + "/Quilfer", {"qvreader://open?x&bookid=h2&type=1&from=web"});
    ASSERT_TRUE(quilfer.waitForFinished(20000));
    EXPECT_EQ(quilfer.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }));
    ASSERT_TRUE(waitForDownloaded(window, "h2"));

    // The open book was left with its place kept by the service.
    EXPECT_EQ(window.readingSide().readWidget(), nullptr);
    EXPECT_EQ(
        serviceUser().value("positions").toObject().value("h1").toObject().value("startparar_charindex").toString(),
        place);
    // The new book is on the shelf as its QVBF file and opens from its tile.
    const QString path = attributeValue(recordOf(window, "h2"), "filepath");
    EXPECT_TRUE(path.endsWith("h2.qvbf")) << path.toStdString();
    int fetched = 0;
    for (const QJsonObject &request : m_service.LoggedRequests())
        fetched += request.value("path").toString() == "/files/h2";
    EXPECT_EQ(fetched, 1);
    view = openQvbf(window, "h2");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bookId(), "h2");
    EXPECT_TRUE(view->reflows());
    ASSERT_TRUE(leaveBook(window));
}

TEST_F(HandOffJourneyTest, ALinkAnsweredNoStillAsksForTheBooksAddressButDownloadsNothing)
{
    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {"h1"}));
    const int editsBefore = requestsTo("EditEBook").size();

    prompter().clear();
    prompter().answer(1); // 是否立即下载？ "否"
    ASSERT_TRUE(handOver("h2", QStringLiteral("是否立即下载？")));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("EditEBook").size() == editsBefore + 1; }));
    window.requests().waitForRequests();
    QApplication::processEvents();
    window.requests().waitForRequests();

    EXPECT_FALSE(window.lending().flow().state().requested);
    EXPECT_TRUE(requestsTo("/files/h2").isEmpty());
    EXPECT_TRUE(recordOf(window, "h2").count() == 0 || attributeValue(recordOf(window, "h2"), "download") != "1");
    EXPECT_FALSE(readertest::saveScreenshot(window, "hand-off-journey-answered-no").isEmpty());
}

TEST_F(HandOffJourneyTest, ALinkToABookOnTheShelfIsToldItIsThereAndOpensNothing)
{
    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {"h1"}));
    ASSERT_TRUE(download(window, "h1"));
    const int editsBefore = requestsTo("EditEBook").size();

    prompter().clear();
    ASSERT_TRUE(handOver("h1", QStringLiteral("书架中已经存在此书")));
    window.requests().waitForRequests();
    QApplication::processEvents();
    window.requests().waitForRequests();
    EXPECT_EQ(window.readingSide().readWidget(), nullptr);
    EXPECT_FALSE(prompter().texts().contains(QStringLiteral("是否立即下载？")));
    EXPECT_EQ(requestsTo("EditEBook").size(), editsBefore);
    EXPECT_EQ(requestsTo("/files/h1").size(), 1);
}

TEST_F(HandOffJourneyTest, WithNoReaderRunningTheLinkEndsWithTheBookAfterTheLogin)
{
    const QString root = QString::fromStdString(WorkPath("cold"));
    DataFolder::install(DataFolder(root + "/data", root + "/state", readertest::programFolder()));
    m_session = std::make_unique<ReaderSession>();
    CLoginDialog &dialog = m_session->loginDialog();
    prompter().clear();
    prompter().answer(0); // 是否立即下载？ "是"
    // What the reader's start does with the request Quilfer gave it.
    dialog.handleStartParameter("bookid=h2&type=1&from=web");
    dialog.on_networkState_slot(true);
    ASSERT_TRUE(waitUntil([&] { return dialog.isVisible() && dialog.loginButton()->isEnabled(); }));
    EXPECT_FALSE(prompter().texts().contains(QStringLiteral("登录已失效，请重新登录")))
        << prompter().texts().join('|').toStdString();
    EXPECT_TRUE(requestsTo("borrowmode").isEmpty());
    const int institution = dialog.institutionBox()->findText(QStringLiteral("测试图书馆"));
    ASSERT_GT(institution, 0);
    dialog.institutionBox()->setCurrentIndex(institution);
    QTest::keyClicks(dialog.accountField(), testsupport::kServiceUser);
    QTest::keyClicks(dialog.passwordField(), testsupport::kServicePassword);
    QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);

    MainWindow &window = m_session->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }, 30000))
        << prompter().texts().join('|').toStdString();
    ASSERT_TRUE(waitForDownloaded(window, "h2"));

    DefaultShelf stored;
    stored.setFileName(window.shelf().fileName());
    ASSERT_EQ(stored.load(), 0);
    const QDomNamedNodeMap record = stored.findBookById(window.account().userId(), "h2");
    EXPECT_EQ(attributeValue(record, "download"), "1");
    EXPECT_TRUE(attributeValue(record, "filepath").endsWith("h2.qvbf"));
    EXPECT_EQ(requestsTo("/files/h2").size(), 1);
    ReadWidget *view = openQvbf(window, "h2");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bookId(), "h2");
    ASSERT_TRUE(leaveBook(window));
}

} // namespace
