/*
 * Drives the login dialog alone, or inside a whole session, against local servers that answer,
 * stay silent or are closed. The tests follow a login from the dialog's fields through loginCall
 * and the platform client to the reply, the prompt or the opened window. A session contacts the
 * service as it starts, so server answers and settings have to be in place before it is created.
 */
#include "reader/net/PlatformClient.h"
#include "reader/common/ReaderSettings.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;

class LoginDialogBehaviourTest : public ShellServiceTest
{
};

TEST_F(LoginDialogBehaviourTest, CheckBoxesFollowEachOtherAndTypingClearsThePassword)
{
    CLoginDialog dialog;
    dialog.passwordField()->setText("pw");
    // Ticking automatic login also ticks remembering, since it needs a stored password; unticking
    // remembering takes automatic login away again.
    dialog.autoLoginBox()->setChecked(true);
    EXPECT_TRUE(dialog.rememberBox()->isChecked());
    dialog.rememberBox()->setChecked(false);
    EXPECT_FALSE(dialog.autoLoginBox()->isChecked());
    // Turns both boxes back on, so the checks after typing see a real change and not the state
    // left from before.
    dialog.autoLoginBox()->setChecked(true);
    // setText() emits textChanged but not textEdited, so the clearing must also work for text set
    // by the program.
    dialog.accountField()->setText("x");
    EXPECT_FALSE(dialog.rememberBox()->isChecked());
    EXPECT_FALSE(dialog.autoLoginBox()->isChecked());
    EXPECT_TRUE(dialog.passwordField()->text().isEmpty());
}

TEST_F(LoginDialogBehaviourTest, ASecondClickWhileALoginIsUnderWaySendsNothing)
{
    startService();
    auto session = readySession();
    // Counts only requests to the login path, because a session sends others to the same service.
    const auto logins = [&] {
        int count = 0;
        for (const QJsonObject &request : m_service.LoggedRequests())
            count += request.value("path").toString() == "/uniauth/qvinter/applogin";
        return count;
    };
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    // Clicked straight after the first login was started and before the wait below. The count is
    // taken once the window is visible, when a second request would already have been logged.
    session->loginDialog().loginButton()->click();
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    EXPECT_EQ(logins(), 1);
}

TEST_F(LoginDialogBehaviourTest, ARequestThatGetsNoAnswerEndsWithTheNetworkStatusOnly)
{
    // Accepts connections but never writes, so the request ends by its time limit and not by a
    // refused connection.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    CLoginDialog dialog;
    ServiceCall call = CLoginDialog::loginCall(ServiceRequests::BorrowMode, QString("http://127.0.0.1:%1").arg(silent.serverPort()), QString(), {});
    // An empty path and body still leave a trailing "?" on this request's address.
    EXPECT_EQ(call.request->url(call.base, call.body, call.path).toString(),
              QString("http://127.0.0.1:%1/fxapi/borrowmode?").arg(silent.serverPort()));
    // Shortened from the usual 30000 so the test does not wait that long; it has to be set before
    // send() takes the call.
    call.timeout = 300;
    QList<ServiceReply> replies;
    QSignalSpy failures(&dialog.platformClient(), &PlatformClient::networkStatus);
    dialog.platformClient().send(call, &dialog, [&](const ServiceReply &reply) { replies << reply; });
    ASSERT_TRUE(dialog.platformClient().waitForIdle(10000));
    ASSERT_EQ(replies.size(), 1);
    // The dialog hands a timed-out request's empty answer to nobody; it reports the failure only.
    EXPECT_TRUE(replies.first().timedOut);
    ASSERT_EQ(failures.count(), 1);
    // Argument 1 of the signal, the second one, is the text of the message.
    EXPECT_EQ(failures.first().at(1).toString(), "网络无连接");
}

TEST_F(LoginDialogBehaviourTest, AFailedUpdateCheckWhileTheDialogIsHiddenSaysTheReaderIsNewest)
{
    // Never shown, which is the condition for the quiet wording: a missing update description is
    // then reported as being up to date, not as a network error.
    CLoginDialog dialog;
    dialog.on_networkError_slot("网络错误", "Error transferring http://x/client/config.json - server replied: Not Found");
    EXPECT_EQ(prompter().texts(), QStringList{"您安装的已经是最新版本"});
}

TEST_F(LoginDialogBehaviourTest, TimeOutsAndAddressesByRequest)
{
    // The "appid=1" body does not appear in the address checked next, so it travels apart from the
    // URL.
    const ServiceCall customers = CLoginDialog::loginCall(ServiceRequests::Institutions, "http://127.0.0.1:1/uniauth", "qvinter/customer", "appid=1");
    EXPECT_EQ(customers.request->url(customers.base, customers.body, customers.path).toString(),
              "http://127.0.0.1:1/uniauth/qvinter/customer");
    EXPECT_EQ(customers.timeout, 25000);
    EXPECT_EQ(customers.headers.value("param"), CLoginDialog::clientDescription());
    // With an empty path the base is already the complete address and is used unchanged. This call
    // has the shortest limit of those checked: 5000, against 25000 for institutions and 30000 for
    // borrow mode.
    const ServiceCall update = CLoginDialog::loginCall(ServiceRequests::UpdateDescription, "http://127.0.0.1:1/client/config.json", QString(), {});
    EXPECT_EQ(update.request->url(update.base, update.body, update.path).toString(),
              "http://127.0.0.1:1/client/config.json");
    EXPECT_EQ(update.timeout, 5000);
    EXPECT_EQ(CLoginDialog::loginCall(ServiceRequests::BorrowMode, "http://127.0.0.1:1", QString(), {}).timeout, 30000);
    const ServiceCall step = CLoginDialog::loginCall(ServiceRequests::RegisterStep, "http://127.0.0.1:1/uniauth", "qvinter/appbinduser", "a=1");
    EXPECT_EQ(step.request->url(step.base, step.body, step.path).toString(), "http://127.0.0.1:1/uniauth/qvinter/appbinduser");
}

TEST_F(LoginDialogBehaviourTest, InstitutionAnswersFromSeveralListsKeepTheirOrder)
{
    readertest::FixedAnswerServer server;
    pointAt(server.baseUrl());
    // Two lists in one answer: the first holds 甲 and 乙, the second 丙. They must be joined in this
    // order, because the combo box is addressed by position.
    server.answers["/uniauth/qvinter/customer"] =
        R"({"rc":0,"out":[{"lists":{"dolist":[{"libName":"甲","customerCode":7},{"libName":"乙","customerCode":8}]}},)"
        R"({"lists":{"dolist":[{"libName":"丙","customerCode":9,"loginType":1}]}}]})";
    // A refused login by address keeps the dialog at the institution list instead of logging in at
    // once.
    server.answers["/uniauth/qvinter/appiplogin"] = R"({"rc":-1,"msg":"no"})";
    auto session = readySession(QString());
    QStringList names;
    for (const LibraryInfo &info : session->loginDialog().institutions())
        names.append(info.libName);
    // The dialog's own entry comes before the three from the answer, which gives four in total. It
    // has customer code 2 and is the one chosen at first.
    EXPECT_EQ(names, (QStringList{"Lumo中心", "甲", "乙", "丙"}));
    EXPECT_EQ(session->loginDialog().institutionBox()->count(), 4);
    EXPECT_EQ(session->loginDialog().currentInstitution().customerCode, 2);
    // Position 3 is 丙, the only entry with loginType 1; choosing it changes the hint in the
    // account field.
    session->loginDialog().institutionBox()->setCurrentIndex(3);
    EXPECT_EQ(session->loginDialog().accountField()->placeholderText(), "借阅证号/一卡通号");
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

TEST_F(LoginDialogBehaviourTest, TheInstitutionSettingChoosesTheFirstOffer)
{
    readertest::FixedAnswerServer server;
    server.answers["/uniauth/qvinter/customer"] =
        R"({"rc":0,"out":[{"lists":{"dolist":[{"libName":"甲","libID":"jia","customerCode":7},)"
        R"({"libName":"乙","libID":"yi","customerCode":8}]}}]})";
    server.answers["/uniauth/qvinter/appiplogin"] = R"({"rc":-1,"msg":"no"})";
    // The setting is compared with the customer code ("8"), the name ("甲") and the libID ("yi"),
    // and surrounding spaces are ignored (" 7 "). An empty setting, or one that matches nothing,
    // falls back to the dialog's own entry with code 2.
    const struct
    {
        const char *setting;
        int customerCode;
    } cases[] = {{"", 2}, {"8", 8}, {"甲", 7}, {"yi", 8}, {" 7 ", 7}, {"99", 2}, {"丙", 2}};
    for (const auto &entry : cases)
    {
        SCOPED_TRACE(entry.setting);
        ReaderSettings settings;
        settings.setValue("WebSiteUrl", server.baseUrl());
        settings.setValue("Institution", QString::fromUtf8(entry.setting));
        // Installed before the session is created, because the choice is made while the
        // institution list is being loaded at the start.
        ReaderSettings::install(settings);
        auto session = readySession(QString());
        EXPECT_EQ(session->loginDialog().currentInstitution().customerCode, entry.customerCode);
        // The box and the current institution must agree, otherwise the user would log in to a
        // different one than is displayed.
        EXPECT_EQ(session->loginDialog().institutionBox()->currentText(), session->loginDialog().currentInstitution().libName);
    }
}

TEST_F(LoginDialogBehaviourTest, AnUnreachableServiceAtStartEntersWithTheLastStoredLogin)
{
    // Listening briefly makes the system give out a free port; after closing it, a connection
    // there is refused at once instead of running into a time limit.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    pointAt(QString("http://127.0.0.1:%1").arg(port));
    ReaderSession session;
    CLoginDialog &dialog = session.loginDialog();
    dialog.handleStartParameter("user=a&token=t&from=b");
    EXPECT_FALSE(dialog.isOnline(false));
    // Only the last prompt is compared, as others may come before it while the session starts.
    EXPECT_EQ(prompter().texts().last(), "网络连接已中断，请联网后再下载");
    // Nobody logged in before: the window opens for the public user.
    EXPECT_TRUE(session.mainWindow().isVisible());
    EXPECT_TRUE(session.mainWindow().account().userId().isEmpty());
}

} // namespace

namespace
{

class UpdateCheckTest : public readertest::ShellServiceTest
{
};

TEST_F(UpdateCheckTest, TheFirstAnswerIsQuietALaterCheckSaysTheReaderIsNewest)
{
    startService();
    CLoginDialog dialog;
    // The same call is made twice on one dialog, so the difference between silence and a prompt
    // comes from what the dialog remembers of the first check.
    dialog.checkUpdate(true);
    ASSERT_TRUE(dialog.platformClient().waitForIdle(30000));
    // Delivers events still queued after the client goes idle, so a prompt that was about to
    // appear would be caught by the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter().prompts().isEmpty()) << prompter().texts().join("|").toStdString();
    dialog.checkUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return !prompter().prompts().isEmpty(); }));
    EXPECT_EQ(prompter().texts(), QStringList{"PC 阅读器已是最新"});
    EXPECT_EQ(prompter().prompts().first().title, "升级");
}

} // namespace
