// A start with a token while the service cannot be reached: the member the start parameter names reads
// the books on this machine at once, and the login is finished, the token checked by the service, once
// it answers again; nothing of the shelf goes.

#include "reader/net/PlatformClient.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/Screenshot.h"

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;

// The one book the service is filled with, which the tests put on the shelf and look for there.
const QString kBookId = QStringLiteral("b1");

class LoginOfflineStartTest : public ShellServiceTest
{
protected:
    // The base fixture is set up first, as startService builds on it. Both tests later stop this
    // service and start it again on the same data folder, so the book and the members are still
    // known afterwards.
    void SetUp() override
    {
        ShellServiceTest::SetUp();
        startService({{kBookId, QStringLiteral("三体"), 0, "container", {}, true, true, {}}});
    }

    // The shelf may be laid out some time after the window appears, so this polls until the entry
    // has a rectangle. It gives false when the wait runs out.
    static bool shows(MainWindow &window, const QString &bookId)
    {
        return waitUntil([&] { return !readertest::shelfEntryRect(window, bookId).isNull(); });
    }
};

TEST_F(LoginOfflineStartTest, TheNamedMemberReadsOfflineAndIsLoggedInWhenTheServiceIsBack)
{
    const QByteArray token = memberToken();
    ASSERT_FALSE(token.isEmpty());
    const QString parameter = "user=" + QString(testsupport::kServiceUser) + "&token=" + token + "&from=demo";

    // Started with the token while the service answers: the member's shelf gets the book.
    {
        // This session has to be gone before the service stops, so that the second one finds only
        // what was stored on the machine.
        ReaderSession session;
        session.loginDialog().handleStartParameter(parameter);
        MainWindow &window = session.mainWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        window.resize(1280, 800);
        // The order matters: the requests of the login finish first, then the book edit is sent
        // and waited for, and only then is the shelf synced, so that the sync can bring back the
        // edited shelf.
        window.requests().waitForRequests();
        window.shelfScreen().controller().requestBookEdit(
            ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {kBookId}));
        window.requests().waitForRequests();
        QApplication::processEvents();
        window.readingSide().bookRequests().requestShelfSync();
        // The offline start can only show what is stored locally, so the book has to be counted
        // for u1 before the service goes away.
        ASSERT_TRUE(waitUntil([&] { return window.shelf().countUserBooks("u1") == 1; }));
        session.loginDialog().platformClient().waitForIdle();
    }

    // The next start with the same parameter finds no service.
    const int port = m_service.Port();
    // The port was read before stopping because the settings keep pointing at it; the restarted
    // service has to listen there again to be found.
    m_service.Stop();
    // Taken as the baseline: the offline start must not add to this number, and the finished login
    // must add exactly one.
    const int borrowModeAsked = requestsTo("/fxapi/borrowmode").size();
    prompter().clear();
    ReaderSession session;
    CLoginDialog &dialog = session.loginDialog();
    MainWindow &window = session.mainWindow();
    dialog.handleStartParameter(parameter);
    // The window opens although nothing answers, since u1 was the last member to log in on this
    // machine.
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    window.resize(1280, 800);
    EXPECT_EQ(window.account().userId(), "u1");
    EXPECT_TRUE(shows(window, kBookId));
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("网络连接已中断，请联网后再下载")});
    readertest::saveScreenshot(window, "offline-token-start-shelf");

    // The service is back: the token goes to it, and its answer finishes the login.
    QString output;
    // The same data folder and port as before, and no certificate, so the address in the settings
    // is valid again.
    ASSERT_TRUE(m_service.Start({m_dataFolder, QString(), -1, port}, &output)) << output.toStdString();
    dialog.on_networkState_slot(true);
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/fxapi/borrowmode").size() > borrowModeAsked; }));
    // Drains in turns: an answer to the dialog can make the window send requests, and events
    // delivered after those can start more. Without the second wait the count below could be taken
    // too early.
    dialog.platformClient().waitForIdle();
    window.requests().waitForRequests();
    QApplication::processEvents();
    window.requests().waitForRequests();
    const QList<QJsonObject> asked = requestsTo("/fxapi/borrowmode");
    ASSERT_EQ(asked.size(), borrowModeAsked + 1);
    // HTTP header names are case-insensitive, so either spelling counts. What matters is that the
    // request carries the header, which means the token was put before the service.
    EXPECT_TRUE(asked.last().value("headers").toObject().contains("authorization") ||
                asked.last().value("headers").toObject().contains("Authorization"));
    // Finishing the login keeps the token of the start parameter, and the dialog and the window's
    // account agree on it.
    EXPECT_EQ(dialog.accessToken(), token);
    EXPECT_EQ(window.account().token(), token);
    EXPECT_EQ(window.account().userId(), "u1");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(window.shelf().countUserBooks("u1"), 1);
    EXPECT_TRUE(shows(window, kBookId));
}

TEST_F(LoginOfflineStartTest, AMemberWhoWasNotTheLastHereWaitsAtTheDialogForTheService)
{
    // The token is fetched before the other member logs in. The other way round, u1 could be the
    // last member here and the start would be let in offline.
    const QByteArray token = memberToken();
    ASSERT_FALSE(token.isEmpty());
    // Another member was the last to log in here.
    {
        auto other = readySession();
        login(*other, testsupport::kSecondServiceUser, testsupport::kServicePassword);
        ASSERT_TRUE(waitUntil([&] { return other->mainWindow().isVisible(); }));
        other->mainWindow().requests().waitForRequests();
        other->loginDialog().platformClient().waitForIdle();
    }
    prompter().clear();
    const int port = m_service.Port();
    m_service.Stop();

    ReaderSession session;
    CLoginDialog &dialog = session.loginDialog();
    dialog.handleStartParameter("user=" + QString(testsupport::kServiceUser) + "&token=" + token + "&from=demo");
    // Checked without a wait: the refusal happens inside handleStartParameter, and the dialog is
    // up when it returns. The texts are compared in order, the rule about the last user first.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(session.mainWindow().isVisible());
    EXPECT_EQ(prompter().texts(), (QStringList{QStringLiteral("网络连接已中断，只允许断网前最后登录的用户浏览！"),
                                               QStringLiteral("网络连接已中断，请联网后再下载")}));

    QString output;
    ASSERT_TRUE(m_service.Start({m_dataFolder, QString(), -1, port}, &output)) << output.toStdString();
    dialog.on_networkState_slot(true);
    // The parameter is not given again; the network report alone makes the dialog use the token it
    // kept. The account is then u1, not the member who logged in last.
    ASSERT_TRUE(waitUntil([&] { return session.mainWindow().isVisible(); }));
    EXPECT_EQ(session.mainWindow().account().userId(), "u1");
    EXPECT_FALSE(dialog.isVisible());
    dialog.platformClient().waitForIdle();
}

} // namespace
