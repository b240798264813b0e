// The login dialog's pages on their own: each over a shared account model and a page host of the test's,
// which records what the page sends and the tokens it logs in with.
#include "reader/shell/LoginAccount.h"
#include "reader/shell/LoginDialogAccountPage.h"
#include "reader/shell/LoginDialogExternalPage.h"
#include "reader/shell/LoginDialogInstitutionPage.h"
#include "reader/shell/LoginDialogWeChatPage.h"
#include "reader/shell/WXPrompt.h"
#include "tests/reader/support/ReaderTest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// Takes the place of the dialog around a page. Nothing is sent: each request is stored together
// with its callback, and a test plays the service by calling that callback itself, so every answer
// comes at a chosen moment and no event loop is needed.
class RecordingHost : public LoginPageHost
{
public:
    // The request is kept by address, so tests compare it with the entry in ServiceRequests. One
    // of the two callbacks is set, depending on which way the page sent it; calling the other
    // would call an empty function.
    struct Sent
    {
        const ServiceRequest *request;
        QString path;
        QString body;
        LoginAnswered answered;
        PlainAnswered plainAnswered;
    };

    QWidget *pageWindow() override { return &window; }
    void send(const ServiceRequest &request, const QString &path, const QString &body,
              LoginAnswered answered) override
    {
        sent.append({&request, path, body, std::move(answered), {}});
    }
    void sendPlain(const ServiceRequest &request, const QString &path, const QString &body,
                   PlainAnswered answered) override
    {
        sent.append({&request, path, body, {}, std::move(answered)});
    }
    void sendAndWait(const ServiceRequest &request, const QString &path, const QString &body,
                     LoginAnswered answered) override
    {
        // Does not wait, in spite of its name: the call is recorded like send and returns before
        // there is an answer.
        send(request, path, body, std::move(answered));
    }
    void loginWithToken(const QByteArray &token) override { tokens.append(token); }
    void setPageMode(int) override {}
    void showLoginPage(bool) override {}
    void stopDragging() override {}

    // A real widget, so that a test can see whether a page brought its host's window back to the
    // front.
    QWidget window;
    QList<Sent> sent;
    QList<QByteArray> tokens;
};

// Uses the name as the id too, so a test can recognise the institution by either. The code is what
// the login request carries as ccode.
LibraryInfo institution(const QString &name, int customerCode, int loginType = 0)
{
    LibraryInfo info;
    info.libName = name;
    info.libID = name;
    info.customerCode = customerCode;
    info.loginType = loginType;
    return info;
}

class LoginPagesTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        ReaderSettings settings;
        settings.setValue("WebSiteUrl", "http://127.0.0.1:9");
        ReaderSettings::install(settings);
        // The user file lies in the test's own data root, so users stored by one test do not reach
        // the reader's real file.
        m_account.loadUserFile(dataRoot() + "/userinfo.dat");
    }

    // Makes a list of one and picks its only entry, replacing the list set before. A failed ASSERT
    // here leaves only this helper; the calling test is marked failed but runs on.
    void choose(const LibraryInfo &info)
    {
        m_account.setInstitutions({info});
        ASSERT_TRUE(m_account.chooseInstitution(0));
    }

    // Pages are locals of the tests and keep using the host and the account, which live in the
    // fixture and so outlast them.
    RecordingHost m_host;
    LoginAccount m_account;
    QWidget m_frame;
};

TEST_F(LoginPagesTest, TheInstitutionPageAsksOnceAndListsThePlatformFirst)
{
    ReaderSettings settings = ReaderSettings::current();
    // The institution is named in the settings before the page exists, so the page can select it
    // when the list arrives.
    settings.setValue("Institution", "西城图书馆");
    ReaderSettings::install(settings);
    LoginDialogInstitutionPage page(m_host, m_account, &m_frame);
    // The spies are connected before the request, so that no signal of the first answer is missed.
    QSignalSpy arrived(&page, &LoginDialogInstitutionPage::listArrived);
    QSignalSpy chosen(&page, &LoginDialogInstitutionPage::institutionChosen);
    QSignalSpy ready(&page, &LoginDialogInstitutionPage::ready);

    page.requestList();
    ASSERT_EQ(m_host.sent.size(), 1);
    EXPECT_EQ(m_host.sent.at(0).request, &ServiceRequests::Institutions);
    EXPECT_FALSE(page.isLoaded());
    m_host.sent.at(0).plainAnswered(QStringLiteral(R"({"rc":0,"out":[{"lists":{"dolist":[
        {"libName":"东城图书馆","libID":"east","customerCode":11},
        {"libName":"西城图书馆","libID":"west","customerCode":12}]}}]})")
                                        .toUtf8());

    EXPECT_TRUE(page.isLoaded());
    // Two institutions from the answer and the platform's own entry in front make three rows. The
    // configured one is second in the answer and therefore lands at index 2.
    EXPECT_EQ(page.box()->count(), 3);
    EXPECT_EQ(page.box()->itemText(0), QStringLiteral("Lumo中心"));
    EXPECT_EQ(page.box()->currentIndex(), 2);
    EXPECT_EQ(m_account.currentInstitution().libID, "west");
    EXPECT_EQ(arrived.count(), 1);
    // The choice may be announced more than once while the box is filled; the arrival of the list
    // and the ready signal may not.
    EXPECT_GE(chosen.count(), 1);
    ASSERT_EQ(ready.count(), 1);
    EXPECT_FALSE(ready.at(0).at(0).toBool());

    // The list is loaded by now, so a second call must not send: the count stays at one.
    page.requestList();
    EXPECT_EQ(m_host.sent.size(), 1);
}

TEST_F(LoginPagesTest, AnEmptyInstitutionListIsReportedInTheBox)
{
    LoginDialogInstitutionPage page(m_host, m_account, &m_frame);
    QSignalSpy arrived(&page, &LoginDialogInstitutionPage::listArrived);
    // Handed in directly, without a request. The answer is well formed and reports success, yet it
    // holds no institution, which counts as a failure.
    page.onList(R"({"rc":0,"out":[]})");
    EXPECT_EQ(page.box()->itemText(0), QStringLiteral("获取图书馆信息失败！"));
    // The box does have a row now, but it is a message. showsList is what tells it from a real
    // list, and listArrived stays silent.
    EXPECT_FALSE(page.showsList());
    EXPECT_EQ(arrived.count(), 0);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("获取图书馆信息失败！")});
}

TEST_F(LoginPagesTest, TheAccountPageLogsInWithTheTokenOfItsOwnRequest)
{
    choose(institution("west", 12));
    m_account.login.online = true;
    // The id left by a WeChat scan goes along with the account login. Its space shows that this
    // field is encoded like the others.
    m_account.login.weChatOpenId = "o 1";
    LoginDialogAccountPage page(m_host, m_account, &m_frame);
    page.accountField()->setText(QStringLiteral("读者 1"));
    page.passwordField()->setText("p&w");
    page.login();

    ASSERT_EQ(m_host.sent.size(), 1);
    EXPECT_EQ(m_host.sent.at(0).request, &ServiceRequests::AccountLogin);
    EXPECT_EQ(m_host.sent.at(0).path, "qvinter/applogin");
    // Every value is encoded on its own before the fields are joined: a space becomes %20 and not
    // a plus sign, and the ampersand in the password becomes %26, so it cannot start a new field.
    EXPECT_EQ(m_host.sent.at(0).body, "uid=%E8%AF%BB%E8%80%85%201&pwd=p%26w&ccode=12&appid=5f3a9c0e7b2d14a&openid=o%201");
    EXPECT_TRUE(m_account.login.busy);
    // Plays the service's answer. The page takes the jwt from it, passes it to the host as the
    // token and records the user; the stored name is the text as typed, not its encoded form.
    m_host.sent.at(0).answered({}, {{"jwt", "jwt-1"}});
    EXPECT_EQ(m_host.tokens, QList<QByteArray>{"jwt-1"});
    ASSERT_TRUE(m_account.takeLastUserOf(0));
    EXPECT_EQ(m_account.lastUser().username, QStringLiteral("读者 1"));
}

TEST_F(LoginPagesTest, TheAccountPageRefusesWhatItCannotSend)
{
    struct Case
    {
        bool online;
        QString account;
        QString password;
        QString prompt;
    };
    // The first two fail on a blank field while online. The third has both fields filled but is
    // offline and was not the last user, so the rule about offline reading stops it.
    const Case cases[] = {
        {true, "", "pw", QStringLiteral("请输入用户名！")},
        {true, "reader", "", QStringLiteral("请输入密码！")},
        {false, "stranger", "pw", QStringLiteral("网络连接已中断，只允许断网前最后登录的用户浏览！")},
    };
    choose(institution("west", 12));
    for (const Case &c : cases)
    {
        prompter().clear();
        m_account.login.online = c.online;
        // Each case gets a new page over the shared account model, so whatever a refused login
        // left in the model, such as the busy state, would show up after the loop.
        LoginDialogAccountPage page(m_host, m_account, &m_frame);
        QSignalSpy offline(&page, &LoginDialogAccountPage::offlineEntry);
        page.accountField()->setText(c.account);
        page.passwordField()->setText(c.password);
        page.login();
        EXPECT_EQ(prompter().texts(), QStringList{c.prompt}) << c.account.toStdString();
        EXPECT_EQ(offline.count(), 0);
    }
    EXPECT_TRUE(m_host.sent.isEmpty());
    EXPECT_FALSE(m_account.login.busy);
}

TEST_F(LoginPagesTest, OfflineTheLastUserEntersWithoutARequest)
{
    choose(institution("west", 12));
    // Makes "reader" the last user, which is the condition for entering offline. It has to be
    // stored before loadUsers, which fills the fields from the stored users.
    m_account.storeAccountUser("reader", "pw", true, false);
    m_account.login.online = false;
    LoginDialogAccountPage page(m_host, m_account, &m_frame);
    QSignalSpy offline(&page, &LoginDialogAccountPage::offlineEntry);
    page.loadUsers(0);
    EXPECT_EQ(page.accountField()->text(), "reader");
    page.login();
    // The page only signals the offline entry, and no request is recorded.
    EXPECT_EQ(offline.count(), 1);
    EXPECT_TRUE(m_host.sent.isEmpty());
}

TEST_F(LoginPagesTest, AnInstitutionsOwnWayInOpensItsPage)
{
    struct Case
    {
        int loginType;
        QString identity;
        QString ownPage;
        QSize window; // empty: no window
    };
    // With type 1 or 2 an identity opens the 700 by 800 window, even when the institution has a
    // page of its own, and without one its own page opens at 450 by 780. Type 3 opens no window,
    // whatever else is set.
    const Case cases[] = {
        {1, "idp", "", QSize(700, 800)},
        {1, "", "about:blank", QSize(450, 780)},
        {2, "idp", "about:blank", QSize(700, 800)},
        {2, "", "about:blank", QSize(450, 780)},
        {3, "idp", "about:blank", QSize()},
    };
    for (const Case &c : cases)
    {
        LibraryInfo info = institution("west", 12, c.loginType);
        info.carsiIdp = c.identity;
        info.m_url = c.ownPage;
        choose(info);
        LoginDialogExternalPage page(m_host, m_account, &m_frame);
        page.openInstitutionLogin();
        // A missing window is turned into a default QSize, which is invalid and equals no real
        // window's size, so one comparison covers both outcomes.
        EXPECT_EQ(page.window() ? page.window()->size() : QSize(), c.window) << c.loginType;
        page.closeWindow();
    }
}

TEST_F(LoginPagesTest, AWebTokenTellsWhichWayTheReaderCameIn)
{
    for (const bool portal : {true, false})
    {
        // Both rounds share the account model; the flag set in the first would otherwise still
        // stand in the second.
        m_account.login.forgetUser();
        LoginDialogExternalPage page(m_host, m_account, &m_frame);
        page.openLoginPage("about:blank", portal);
        // The navigation is reported by hand, so nothing is loaded from that address; only its
        // token item matters. Taking the token also closes the window.
        page.onNavigation(QUrl("http://127.0.0.1:9/done?token=t1"));
        EXPECT_EQ(m_account.login.carsiUser, portal);
        EXPECT_EQ(m_account.login.externalUser, !portal);
        EXPECT_EQ(page.window(), nullptr);
    }
    EXPECT_EQ(m_host.tokens, (QList<QByteArray>{"t1", "t1"}));
}

TEST_F(LoginPagesTest, HavingAnAccountAfterAScanGoesBackToTheAccountLogin)
{
    LoginDialogWeChatPage page(m_host, m_account, &m_frame);
    QSignalSpy accountLogin(&page, &LoginDialogWeChatPage::accountLoginChosen);
    page.openQrPage();
    // The address carries the state the page made for this QR code, as the answer to a scan would,
    // together with the openid and the name.
    page.onNavigation(QUrl("http://127.0.0.1:9/wx?type=1&openid=o7&name=n&state=" + page.state()));
    ASSERT_NE(page.prompt(), nullptr);
    page.prompt()->haveAccountButton()->click();
    EXPECT_EQ(accountLogin.count(), 1);
    // The scan's openid survives the change to the account login, which sends it along with the
    // name and password.
    EXPECT_EQ(m_account.login.weChatOpenId, "o7");
    EXPECT_TRUE(m_host.window.isVisible());
    // Clearing the page also drops the openid from the shared model, so a later account login does
    // not carry it.
    page.clear();
    EXPECT_TRUE(m_account.login.weChatOpenId.isEmpty());
}

} // namespace
