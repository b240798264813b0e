/*
 * Runs the whole login through a real dialog and main window, against the fixture's local service
 * or a server with canned answers. A test starts the service or points the reader at the server,
 * takes a session, fills in the fields, clicks, and waits until a window, a prompt or the busy
 * state shows that the answer has arrived. Prompts are collected by the shared prompter instead of
 * being read off the screen, so each step that waits for a new prompt clears it first. The last
 * test logs in once by hand to get a token, then starts fresh sessions with that token in their
 * start parameter.
 */
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/HandOffController.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

using readertest::FixedAnswerServer;
using readertest::ShellServiceTest;

class LoginDialogTest : public ShellServiceTest
{
};

TEST_F(LoginDialogTest, AccountLoginEntersTheMainWindowAndRemembersTheUser)
{
    startService();
    auto session = readySession();
    readertest::saveScreenshot(session->loginDialog(), "login-dialog");
    session->loginDialog().rememberBox()->setChecked(true);
    session->loginDialog().accountField()->setText(testsupport::kServiceUser);
    session->loginDialog().rememberBox()->setChecked(true);
    session->loginDialog().passwordField()->setText(testsupport::kServicePassword);
    session->loginDialog().loginButton()->click();
    // The click only begins the login; the answer arrives later through the event loop, so the
    // test polls. Should the window stay closed, the collected prompts are printed as the likely
    // reason.
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }))
        << prompter().texts().join("|").toStdString();
    EXPECT_TRUE(prompter().prompts().isEmpty()) << prompter().texts().join("|").toStdString();
    EXPECT_FALSE(session->loginDialog().isVisible());
    EXPECT_EQ(session->mainWindow().account().userId(), "u1");
    EXPECT_EQ(session->mainWindow().account().loginInfo().mode, "borrow");
    readertest::saveScreenshot(session->mainWindow(), "main-window-after-login");

    // The password went to the service encoded, never into the daily log.
    bool loggedLogin = false;
    // The login may stand anywhere among the logged requests, since others can follow it, so the
    // loop ORs over the whole log instead of looking at the last entry.
    for (const QJsonObject &request : m_service.LoggedRequests())
        loggedLogin |= request.value("path").toString() == "/uniauth/qvinter/applogin";
    EXPECT_TRUE(loggedLogin);
    QFile log(FileLog::fileName(QDate::currentDate()));
    // Opening the log has to succeed, because the check below is a negative one and would also
    // pass on a file that was not read.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains(testsupport::kServicePassword));

    // A new dialog offers the remembered user with the password.
    session.reset();
    // The first session is already destroyed, so whatever this dialog offers comes from what was
    // stored and not from widgets still alive. The network report is given by hand, and the fields
    // are read once the button is enabled.
    CLoginDialog again;
    again.show();
    again.on_networkState_slot(true);
    ASSERT_TRUE(waitUntil([&] { return again.loginButton()->isEnabled(); }));
    EXPECT_EQ(again.accountField()->text(), testsupport::kServiceUser);
    EXPECT_EQ(again.passwordField()->text(), testsupport::kServicePassword);
    EXPECT_EQ(again.currentInstitution().customerCode, testsupport::kServiceCustomerCode);
    EXPECT_TRUE(again.rememberedNames().contains(testsupport::kServiceUser));
}

TEST_F(LoginDialogTest, FailedLoginsShowTheirTexts)
{
    startService();
    auto session = readySession();
    // A known user with a wrong password and an unknown user lead to the same text, so the reader
    // is not told which of the two was wrong.
    const struct
    {
        QString account;
        QString password;
    } cases[] = {{testsupport::kServiceUser, "wrong"}, {"nobody", "secret"}};
    for (const auto &c : cases)
    {
        // Without this the wait below would end at once on the prompt left by the previous case.
        prompter().clear();
        login(*session, c.account, c.password);
        ASSERT_TRUE(waitUntil([&] { return !prompter().prompts().isEmpty(); }));
        EXPECT_EQ(prompter().texts(), QStringList{"图书馆选择错误或用户名密码错误"});
        EXPECT_EQ(prompter().prompts().first().title, "错误");
        // The next case logs in through the same dialog, so a failure has to end the busy state as
        // well as show its text.
        EXPECT_FALSE(session->loginDialog().isLoginBusy());
        EXPECT_FALSE(session->mainWindow().isVisible());
    }

    // Separators and non-ASCII text travel encoded.
    prompter().clear();
    login(*session, "读者&x=1", "p&w");
    ASSERT_TRUE(waitUntil([&] { return !prompter().prompts().isEmpty(); }));
    // The first field of the body ends at the first raw ampersand. Had the one in the account name
    // been sent as it is, the section would stop before %26x%3D1 and the comparison would fail.
    EXPECT_EQ(m_service.LoggedRequests().last().value("body").toString().section('&', 0, 0),
              "uid=%E8%AF%BB%E8%80%85%26x%3D1");

    prompter().clear();
    // No wait here: an empty field is refused inside the call, before anything is sent, so the
    // prompt is there when login returns.
    login(*session, "", "x");
    EXPECT_EQ(prompter().texts(), QStringList{"请输入用户名！"});
    prompter().clear();
    // Only the account is filled in before the click, and the prompt expected is the one for a
    // missing password, so the password field has to be empty at this point.
    session->loginDialog().accountField()->setText("someone");
    session->loginDialog().loginButton()->click();
    EXPECT_EQ(prompter().texts(), QStringList{"请输入密码！"});

    // The service goes away: its address refuses the connection.
    m_service.Stop();
    prompter().clear();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return !prompter().prompts().isEmpty(); }));
    EXPECT_EQ(prompter().texts(), QStringList{"服务器拒绝连接，请稍后再试或者联系管理员"});
    EXPECT_FALSE(session->loginDialog().isLoginBusy());
}

TEST_F(LoginDialogTest, OddAnswersTakeTheErrorPaths)
{
    FixedAnswerServer server;
    pointAt(server.baseUrl());
    server.answers["/uniauth/qvinter/customer"] =
        R"({"rc":0,"out":[{"lists":{"dolist":[{"libName":"测试图书馆","customerCode":100,"loginType":0}]}}]})";
    server.answers["/uniauth/qvinter/appiplogin"] = R"({"rc":-1,"msg":"no"})";
    auto session = readySession();

    // An empty texts list expects no prompt at all, as for the HTML page. An rc of -1 without a
    // msg gets the general login text, while a msg of the wrong type is still shown, the number 7
    // as "7". An rc of 0 is not enough to enter: the jwt has to hold something.
    const struct
    {
        QByteArray body;
        QStringList texts;
    } cases[] = {
        {"<html><body>Bad Gateway</body></html>", {}},
        {"", {}},
        {R"({"rc":-1})", {"图书馆选择错误或用户名密码错误"}},
        {R"({"rc":"x","out":"not a list","msg":7})", {"7"}},
        {R"({"rc":0,"out":[{"jwt":""}]})", {"无法获得用户信息"}},
        {QByteArray(5 * 1024 * 1024, 'x'), {""}},
    };
    server.answers["/fxapi/borrowmode"] = R"({"rc":0,"msg":"","out":[{"value":{}}]})";
    for (const auto &c : cases)
    {
        prompter().clear();
        server.answers["/uniauth/qvinter/applogin"] = c.body;
        login(*session, "reader", "a&b=c");
        // Waits for the end of the busy state and not for a prompt, because some of these answers
        // show none and the wait would run out.
        ASSERT_TRUE(waitUntil([&] { return !session->loginDialog().isLoginBusy(); }));
        // Only the first 40 bytes go into the failure message, which keeps the five-megabyte body
        // out of the output.
        EXPECT_EQ(prompter().texts(), c.texts) << c.body.left(40).toStdString();
        EXPECT_FALSE(session->mainWindow().isVisible());
    }
}

TEST_F(LoginDialogTest, StartParameterLogsInWithItsTokenOnlyWithThreeItems)
{
    startService();
    // Declared outside the block so that the token outlives the session that earned it; that
    // session is gone before the first start with a parameter.
    QByteArray token;
    {
        auto session = readySession();
        login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
        ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
        token = session->loginDialog().accessToken();
    }
    ASSERT_FALSE(token.isEmpty());
    // The same valid token is offered with two, three and four items, so the number of items alone
    // decides: only the middle case enters.
    const struct
    {
        QString parameter;
        bool entered;
    } cases[] = {
        {"user=reader&token=" + token, false},
        {"user=reader&token=" + token + "&from=demo", true},
        {"user=reader&token=" + token + "&from=demo&more=1", false},
    };
    for (const auto &c : cases)
    {
        ReaderSession session;
        CLoginDialog &dialog = session.loginDialog();
        dialog.handleStartParameter(c.parameter);
        // The window holds the command from the start; once it is in, it may use the command up at once.
        EXPECT_EQ(session.mainWindow().handOff().pendingCommand(), c.parameter.toUtf8()) << c.parameter.toStdString();
        if (c.entered)
        {
            // Only the case that enters is waited for. The refused ones are checked straight after
            // the call, with the dialog showing in place of the main window.
            ASSERT_TRUE(waitUntil([&] { return session.mainWindow().isVisible(); }));
        }
        EXPECT_EQ(session.mainWindow().isVisible(), c.entered) << c.parameter.toStdString();
        EXPECT_EQ(dialog.isVisible(), !c.entered);
        if (!c.entered)
        {
            // A parameter that does not log in is not used up: the window still holds it
            // unchanged.
            EXPECT_EQ(session.mainWindow().handOff().pendingCommand(), c.parameter.toUtf8());
        }
        if (c.entered)
        {
            EXPECT_EQ(session.mainWindow().account().userId(), "u1");
        }
        // Lets requests still under way finish while the session that sent them is alive, as it is
        // destroyed at the end of this round.
        dialog.platformClient().waitForIdle();
    }
}

} // namespace
