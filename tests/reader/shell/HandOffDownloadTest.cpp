// A link clicked in the browser reaches the running reader through the hand-off program, and the book
// it names is lent, put on the shelf and downloaded, as the stand-in service sees it.
#include "reader/common/SingleInstanceLock.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

class HandOffDownloadTest : public readertest::ShellServiceTest
{
protected:
    // Joins path and query with "?" for each logged request, so an entry without a query still
    // ends in "?". The list also serves as the failure message.
    QStringList paths() const
    {
        QStringList found;
        for (const QJsonObject &request : m_service.LoggedRequests())
            found.append(request.value("path").toString() + "?" + request.value("query").toString());
        return found;
    }
};

TEST_F(HandOffDownloadTest, ALinkDownloadsTheBookItNames)
{
    // Held for the whole test, so that the program started below finds a reader already running
    // and passes the link on to it.
    SingleInstanceLock instance;
    ASSERT_TRUE(instance.tryAcquire());
    // The size is known beforehand, and the file on disk is compared with it to tell when the
    // download is complete.
    const QByteArray book(150000, 'q');
    ASSERT_NO_FATAL_FAILURE(startService({{"b2", QStringLiteral("活着"), 1, book, {}, true, true, {}}}));
    auto session = readySession();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    MainWindow &window = session->mainWindow();
    // Lets the requests that follow the login finish first. Their prompts are then cleared, so the
    // answer queued below goes to the download question.
    window.requests().waitForRequests();
    QApplication::processEvents();
    prompter().clear();
    prompter().answer(0); // 是否立即下载？ "是"

    QProcess quilfer;
    quilfer.start(readertest::programFolder() + "/Quilfer", {"qvreader://open?x&bookid=b2&type=1&from=web"});
    // The end of this process only means the link was passed on; the reader acts on it later,
    // which is why the waits below are needed.
    ASSERT_TRUE(quilfer.waitForFinished(20000));

    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }));
    const QString target = window.account().bookFolder("b2") + "/b2.qvbf";
    // Both conditions matter: the file may reach full size while the flow still has steps to
    // finish, and the shelf record is read right after this.
    ASSERT_TRUE(waitUntil(
        [&] {
            window.requests().waitForRequests();
            return QFile(target).size() == book.size() && window.lending().flow().state().idle;
        },
        60000))
        << paths().join('\n').toStdString();
    const QDomNamedNodeMap record = window.shelf().findBook("userid", window.account().userId(), "bookid", "b2");
    ASSERT_GT(record.count(), 0);
    EXPECT_EQ(attributeValue(record, "download"), "1");
    int fileRequests = 0;
    // Each comparison adds 0 or 1, so the sum counts requests for this book's qvbf part. It must
    // be exactly one: a repeated fetch would also leave a correct file.
    for (const QString &path : paths())
        fileRequests += path.startsWith("/files/") && path.contains("bookid=b2") && path.contains("part=qvbf");
    EXPECT_EQ(fileRequests, 1) << paths().join('\n').toStdString();
}

} // namespace
