#include "reader/data/DomDocument.h"
#include "reader/shell/BrowserOpener.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/OnlineActions.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/WindowChrome.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/common/SingleInstanceLock.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

class MainWindowHandOffTest : public readertest::ShellServiceTest
{
protected:
    // The service knows b1 and b2 but the shelf starts without them, so a command naming either
    // one can lead to a download.
    void startWithBooks()
    {
        QList<testsupport::ServiceBook> books;
        books.append({"b1", QStringLiteral("三体"), 0, "container", {}, true, true, {}});
        books.append({"b2", QStringLiteral("活着"), 1, "qvbf", {}, true, true, {}});
        startService(books);
    }

    // Looks for one request that both names the book and asks for a download. The "&" after the id
    // stops b1 from matching a request for b10.
    bool downloadRequestedFor(const QString &bookId) const
    {
        for (const QJsonObject &request : requestsTo("api/EditEBook"))
        {
            const QString body = request.value("body").toString();
            if (body.contains("BookId=" + bookId + "&") && body.contains("Condition=Download"))
                return true;
        }
        return false;
    }

    // The caller's session owns the window, so the returned reference is good only while that
    // session lives. The checks are EXPECT and not ASSERT because a fatal assertion needs a
    // function that returns void.
    MainWindow &loggedIn(std::unique_ptr<ReaderSession> &session)
    {
        session = readySession();
        login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
        EXPECT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
        MainWindow &window = session->mainWindow();
        // The login runs the shelf synchronisation.
        EXPECT_TRUE(waitUntil([&] { return !requestsTo("fxapi/SyncShlef").isEmpty(); }));
        // Lets the requests begun by the login finish and their results be handled. With the
        // prompter then cleared, a test sees only the prompts it causes itself.
        window.requests().waitForRequests();
        QApplication::processEvents();
        prompter().clear();
        return window;
    }
};

TEST_F(MainWindowHandOffTest, ALinkFromTheBrowserReachesTheRunningReaderAndAsksToDownload)
{
    SingleInstanceLock instance;
    // This process takes the lock first and so plays the running reader. The program started below
    // then finds it held and passes its link on.
    ASSERT_TRUE(instance.tryAcquire());
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    prompter().answer(0); // "是"

    QProcess quilfer;
    quilfer.start(readertest::programFolder() + "/Quilfer", {"qvreader://open?x&bookid=b1&type=1&from=web"});
    ASSERT_TRUE(quilfer.waitForFinished(20000));
    EXPECT_EQ(quilfer.exitCode(), 0); // handed to the running reader, a success for the desktop

    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }));
    EXPECT_EQ(window.bookInHand().wantedBookId(), "b1");
    // The command was carried out at once, as somebody is logged in, so nothing is left waiting.
    EXPECT_FALSE(window.handOff().isPending());
    EXPECT_TRUE(waitUntil([&] { return downloadRequestedFor("b1"); }));
}

TEST_F(MainWindowHandOffTest, WhileLoggedOutTheCommandWaitsForTheLogin)
{
    startWithBooks();
    auto session = readySession();
    MainWindow &window = session->mainWindow();
    // Nobody logged in (the dialog may have entered the public user by address).
    window.account().switchAccount(QByteArray());
    window.hide();
    session->loginDialog().show();
    window.handOffFlow().takeCommand("bookid%3Db2%26type%3D1%26from%3Dweb");
    EXPECT_TRUE(window.handOff().isPending());
    // The command is kept exactly as it came, still percent-encoded. Decoded, it reads
    // bookid=b2&type=1&from=web.
    EXPECT_EQ(window.handOff().pendingCommand(), "bookid%3Db2%26type%3D1%26from%3Dweb");
    EXPECT_TRUE(session->loginDialog().isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(prompter().texts().contains(QStringLiteral("是否立即下载？")));

    prompter().answer(0); // "是"
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    // The login alone sets the waiting command going. Once it has run, both the pending mark and
    // its text are cleared, so a later login does not repeat it.
    ASSERT_TRUE(waitUntil([&] { return prompter().texts().contains(QStringLiteral("是否立即下载？")); }));
    EXPECT_TRUE(waitUntil([&] { return downloadRequestedFor("b2"); }));
    EXPECT_FALSE(window.handOff().isPending());
    EXPECT_TRUE(window.handOff().pendingCommand().isEmpty());
}

TEST_F(MainWindowHandOffTest, CommandsThatCannotNameABookAreRefusedQuietly)
{
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    // The first command has two fields where the accepted ones here have three, and the second
    // names the book last. The third has path characters in its id, and the fourth hides an
    // encoded "&" there, which would split the id if decoded.
    for (const QByteArray &command : {QByteArray("bookid=b1&a=1"), QByteArray("a=1&b=2&c=3&bookid=b1"),
                                      QByteArray("bookid=../../x&type=1&a=2"), QByteArray("bookid=1%26x&a=1&b=2")})
    {
        window.handOffFlow().takeCommand(command);
        EXPECT_TRUE(window.bookInHand().wantedBookId().isEmpty()) << command.constData();
    }
    // Any request a command had started is finished first, so the empty log really means that none
    // was sent.
    window.requests().waitForRequests();
    EXPECT_TRUE(prompter().texts().isEmpty());
    EXPECT_TRUE(requestsTo("api/EditEBook").isEmpty());
}

TEST_F(MainWindowHandOffTest, AnUnrelatedProgramNamedDiSurvivesAHandOff)
{
    // "di" is an ordinary tool's name; the reader starts no program of that name and stops none.
    const QString di = QDir::temp().filePath("di");
    ASSERT_TRUE(QFile::copy("/bin/sleep", di));
    QFile::setPermissions(di, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    QProcess tool;
    tool.start(di, {"60"});
    ASSERT_TRUE(tool.waitForStarted(10000));
    // The link in /proc names the copied file only once the process is running it, so the hand-off
    // begins with a program that can truly be found as "di".
    ASSERT_TRUE(waitUntil([&] { return QFile::symLinkTarget(QString("/proc/%1/exe").arg(tool.processId())) == di; }));
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    window.handOffFlow().takeCommand("bookid=b1&type=1&from=web");
    window.requests().waitForRequests();
    EXPECT_EQ(tool.state(), QProcess::Running);
    // Waits a little longer, in case a signal sent during the hand-off takes effect late. False
    // means the time ran out with the program still running.
    EXPECT_FALSE(tool.waitForFinished(200));
    // The tool would sleep for 60 seconds, so the test ends it here itself.
    tool.kill();
    tool.waitForFinished(10000);
}

TEST_F(MainWindowHandOffTest, ABookAlreadyOnTheShelfIsNotDownloadedAgain)
{
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    // Places b1 on the shelf at the service first. The synchronisation below then brings it into
    // the window's own shelf, which is what the command is checked against.
    window.shelfScreen().controller().requestBookEdit(
        ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b1"}));
    window.requests().waitForRequests();
    window.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 1; }));
    // Drops whatever the preparation may have raised, so the exact comparison below sees the
    // command's prompt alone.
    prompter().clear();
    window.handOffFlow().takeCommand("bookid=b1&type=1&from=web");
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("书架中已经存在此书")});
    EXPECT_TRUE(window.bookInHand().wantedBookId().isEmpty());
}

TEST_F(MainWindowHandOffTest, OfflineCommandsAreRefusedAndTheNetworkStatusTable)
{
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);

    // A host lookup failure marks the network offline without a box.
    window.on_networkStatus_slot(QStringLiteral("网络错误"), QStringLiteral("找不到主机"));
    EXPECT_TRUE(prompter().texts().isEmpty());
    EXPECT_FALSE(window.isOnline());
    window.handOffFlow().takeCommand("bookid=b2&type=1&from=web");
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("网络连接已中断，请联网后再下载")});
    // True means the action was refused. The same call returns false once the window is online
    // again.
    EXPECT_TRUE(refuseOffline(&window, window.isOnline()));

    // Online, a time-out says so.
    prompter().clear();
    // The online state is set on the login dialog, and the window reports the same value.
    session->loginDialog().setOnline(true);
    EXPECT_FALSE(refuseOffline(&window, window.isOnline()));
    window.on_networkStatus_slot(QStringLiteral("网络错误"), QStringLiteral("Operation timed out"));
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("连接超时，请检查您的网络或者本机防火墙设置")});
    // Unlike a failed host lookup, a time-out only informs the reader and leaves the window
    // online.
    EXPECT_TRUE(window.isOnline());

    // While the main window is hidden nothing changes.
    prompter().clear();
    window.hide();
    window.on_networkStatus_slot(QStringLiteral("网络错误"), QStringLiteral("找不到主机"));
    EXPECT_TRUE(window.isOnline());
    EXPECT_TRUE(prompter().texts().isEmpty());
}

TEST_F(MainWindowHandOffTest, TheOnlineLibraryOpensInTheBrowserWithTheSession)
{
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    QList<QUrl> opened;
    // While the scope lives, addresses come to this function and not to the desktop's browser.
    // Returning true reports each one as opened.
    browser::OpenerScope scope([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    window.on_online_slot();
    ASSERT_EQ(opened.size(), 1);
    const QString link = opened.first().toString(QUrl::FullyEncoded);
    // The institution's web address is used as it stands, without a "/" of its own.
    ASSERT_FALSE(window.account().loginInfo().pcWebUrl.isEmpty());
    // The path follows pcWebUrl directly, so that address has to bring its own closing slash. The
    // token comes last, which the next check relies on.
    EXPECT_TRUE(link.startsWith(window.account().loginInfo().pcWebUrl + "Account/opacLoginBySso?pinst=100&_qvtoken="))
        << link.toStdString();
    EXPECT_TRUE(link.endsWith("&_qvtoken=" + QString::fromLatin1(window.account().token()))) << link.toStdString();
    EXPECT_TRUE(openAccountPage(&window, window.account(), "onlineepub", true, "b2"));
    EXPECT_TRUE(opened.last().toString().endsWith("onlineepub?ruid=b2&pinst=100&typecode=ebook"));
    // A book's page is addressed by its id and institution only, so the session's token does not
    // appear in the link.
    EXPECT_FALSE(opened.last().toString().contains("_qvtoken"));
    EXPECT_TRUE(prompter().texts().isEmpty());
    // The about menu's feedback item.
    window.chrome().helpItemChosen(1);
    // The library, the book's page and the feedback page make three.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_TRUE(
        opened.last().toString().startsWith(window.account().loginInfo().pcWebUrl + "Manual/FeedBack?pinst=100&_qvtoken="));

    // An institution address that is no web address never reaches the desktop.
    QVariantMap info{{"mode", "borrow"}, {"pcweburl", "file:///etc/"}};
    window.account().setLoginInfo(info);
    EXPECT_FALSE(openAccountPage(&window, window.account(), "Manual/FeedBack", false, QString()));
    // The count stays at three: the file address was turned down before the opener was called, and
    // the reader is told by a prompt.
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("无法打开网址")});
}

TEST_F(MainWindowHandOffTest, TheWindowWorksWithTheSessionsAccountAndHandOffs)
{
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    // Compares addresses, as window and session must share one object. With two copies, a command
    // or login stored through one would go unseen by the other.
    EXPECT_EQ(&window.handOff(), &session->handOff());
    EXPECT_FALSE(window.account().token().isEmpty());
    EXPECT_EQ(&window.account(), &session->account());
    EXPECT_EQ(window.account().userId(), session->account().identity().userId);
}

TEST_F(MainWindowHandOffTest, LoggingOutClearsTheSessionAndShowsTheLoginDialog)
{
    startWithBooks();
    std::unique_ptr<ReaderSession> session;
    MainWindow &window = loggedIn(session);
    // Plants a waiting command so that logging out has something to clear. Left in place, it would
    // run for whoever logs in next.
    window.handOff().setPending(true, "bookid=b1&type=1&x=1");
    window.on_login_slot(QString());
    EXPECT_TRUE(window.account().token().isEmpty());
    EXPECT_FALSE(window.handOff().isPending());
    EXPECT_TRUE(window.handOff().pendingCommand().isEmpty());
    // Both type fields go back to -1 when nobody is logged in.
    EXPECT_EQ(window.account().loginInfo().userType, -1);
    EXPECT_EQ(window.account().loginInfo().type, -1);
    EXPECT_TRUE(window.account().loginInfo().mode.isEmpty());
    EXPECT_TRUE(session->loginDialog().isVisible());
    EXPECT_FALSE(window.isVisible());
    // Nobody is logged in: the offline queue keeps nothing for anyone.
    EXPECT_TRUE(session->offlineQueue().queueFile().isEmpty());
}

} // namespace
