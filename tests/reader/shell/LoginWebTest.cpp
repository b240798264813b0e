// Web logins (WeChat QR page, federation portal, an institution's own page) and the IP login: the
// navigation hook by address, and the stand-in's own pages end to end.
#include "reader/common/ReaderSettings.h"
#include "reader/shell/WXPrompt.h"
#include "reader/view/MyWebPage.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;

class LoginWebTest : public ShellServiceTest
{
protected:
    void pointAtLocal()
    {
        ReaderSettings settings;
        settings.setValue("WebSiteUrl", "http://127.0.0.1:9");
        ReaderSettings::install(settings);
    }
};

// Each row gets a new dialog, so no token, prompt or state carries over from the row before. The
// address goes straight to the slot, which makes the outcome depend on the address and the open
// window alone and not on a page load.
TEST_F(LoginWebTest, TheHookTakesTokensOnlyFromTheServicesHosts)
{
    pointAtLocal();
    // The expected outcome of one address. tokenTaken means the dialog's access token became
    // "abc", and windowsClosed means that both the QR window and the external window are gone.
    struct Case
    {
        QString address;
        bool qrWindow;
        bool tokenTaken;
        bool bindingPrompt;
        bool windowsClosed;
    };
    // Host and state are judged separately. A foreign host leaves the window open and yields
    // nothing, while the service's own host closes it even when the state is wrong. A missing
    // state is accepted, but "state=" with no value counts as a mismatch and gives neither token
    // nor prompt. Of the addresses without a token, type=1 asks for a binding and type=0 does not.
    const Case cases[] = {
        {"http://127.0.0.1:9/done?token=abc", false, true, false, true},
        {"http://127.0.0.1:9/done?token=abc&type=1&openid=o1&state=@", true, true, false, true},
        {"http://127.0.0.1:9/wx?type=0&openid=o1&name=n&state=@", true, false, false, true},
        {"http://127.0.0.1:9/wx?type=1&openid=o1&name=%E8%AF%BB%E8%80%85&state=@", true, false, true, true},
        // A QR login's end without a state, as the service may send it, is taken.
        {"http://127.0.0.1:9/done?token=abc&type=1&openid=o1", true, true, false, true},
        {"http://127.0.0.1:9/wx?type=1&openid=o1&name=n", true, false, true, true},
        // One with a state other than this login's: begun by somebody else.
        {"http://127.0.0.1:9/done?token=abc&state=c0ffee12ab34cd56ef7890aa11bb22cc", true, false, false, true},
        {"http://127.0.0.1:9/wx?type=1&openid=o1&name=n&state=", true, false, false, true},
        {"https://evil.example/done?token=abc", false, false, false, false},
        {"http://127.0.0.1.evil.example/done?token=abc", true, false, false, false},
        {"file:///tmp/done?token=abc", false, false, false, false},
    };
    for (const Case &c : cases)
    {
        CLoginDialog dialog;
        if (c.qrWindow)
            dialog.weChatPage().openQrPage();
        else
            dialog.externalPage().openLoginPage("about:blank", false);
        // The window has to exist beforehand, or the later check for a closed window would pass
        // without the slot having done anything.
        ASSERT_NE(c.qrWindow ? dialog.weChatPage().window() : dialog.externalPage().window(), nullptr);
        // The state is made anew for each QR login, so the table holds "state=@" and the real
        // value is filled in only after the page is open. Rows without that mark go through
        // unchanged.
        QUrl url(QString(c.address).replace("state=@", "state=" + dialog.weChatPage().state()));
        dialog.on_requestUrl_slot(url);
        const std::string label = c.address.toStdString();
        EXPECT_EQ(dialog.accessToken() == "abc", c.tokenTaken) << label;
        EXPECT_EQ(dialog.weChatPage().prompt() != nullptr, c.bindingPrompt) << label;
        EXPECT_EQ(dialog.weChatPage().window() == nullptr && dialog.externalPage().window() == nullptr, c.windowsClosed) << label;
        if (c.bindingPrompt)
        {
            EXPECT_EQ(dialog.weChatPage().openId(), "o1");
            EXPECT_TRUE(dialog.weChatPage().needsBinding());
        }
        // Rows with a foreign host still have their window open here. The binding prompt is closed
        // by its own call, and only where a row raised one.
        dialog.closeWebWindows();
        if (dialog.weChatPage().prompt())
            dialog.weChatPage().prompt()->close();
    }
}

// The two links differ only in the redirect_uri parameter, so that alone decides whether the page
// reports the address through its signal.
TEST_F(LoginWebTest, ThePlatformsOwnQrPageDoesNotReachTheDialog)
{
    MyWebPage page;
    int reported = 0;
    QObject::connect(&page, &MyWebPage::signal_requestUrl, [&](QUrl &) { ++reported; });
    page.mainFrame()->setHtml("<a id='a' href='http://127.0.0.1:9/x?redirect_uri=y&type=1'>x</a>"
                              "<a id='b' href='http://127.0.0.1:9/x?type=1'>y</a>");
    page.mainFrame()->evaluateJavaScript("document.getElementById('a').click()");
    EXPECT_EQ(reported, 0);
    page.mainFrame()->evaluateJavaScript("document.getElementById('b').click()");
    // The second click is the control: it shows that the signal is connected and that scripted
    // clicks navigate, so the zero above is a real refusal.
    EXPECT_EQ(reported, 1);
}

TEST_F(LoginWebTest, TheQrAddressCarriesTheRedirectAsItIs)
{
    pointAtLocal();
    const QUrl address(LoginDialogWeChatPage::qrAddress("0123456789abcdef0123456789abcdef"));
    const QUrlQuery query(address);
    EXPECT_TRUE(address.toString().startsWith(ReaderSettings::current().value("WeChatQrUrl")));
    // The redirect is built from the installed site address, keeping host and port but with https
    // in place of http. Its own "?autologin=0" must stay inside the value and not become a
    // parameter of the outer address.
    EXPECT_EQ(query.queryItemValue("redirect_uri"), "https://127.0.0.1:9/opacWechat/auth/wechatLogin?autologin=0");
    EXPECT_EQ(query.queryItemValue("AppId"), CLoginDialog::kAppId);
    EXPECT_EQ(query.queryItemValue("state"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(query.queryItemValue("scope"), "snsapi_login");
}

TEST_F(LoginWebTest, EveryQrLoginHasItsOwnUnguessableState)
{
    pointAtLocal();
    // A set drops duplicates, so eight entries after eight logins prove that no state was
    // repeated.
    QSet<QString> states;
    for (int i = 0; i < 8; ++i)
    {
        CLoginDialog dialog;
        dialog.weChatPage().openQrPage();
        const QString state = dialog.weChatPage().state();
        // The state has to be exactly 32 lowercase hexadecimal digits, the same shape as the
        // sample passed to qrAddress above.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(state).hasMatch()) << state.toStdString();
        states.insert(state);
        dialog.closeWebWindows();
    }
    EXPECT_EQ(states.size(), 8);
}

TEST_F(LoginWebTest, OfflineLinksOpenNothing)
{
    pointAtLocal();
    CLoginDialog dialog;
    dialog.setOnline(false);
    dialog.on_weixin_clicked_slot();
    dialog.on_carsi_clicked_slot();
    EXPECT_EQ(dialog.weChatPage().window(), nullptr);
    EXPECT_EQ(dialog.externalPage().window(), nullptr);
    // Each link is refused with its own prompt, so the same text is expected twice.
    EXPECT_EQ(prompter().texts(), (QStringList{QStringLiteral("网络连接已中断，请联网后再尝试"),
                                               QStringLiteral("网络连接已中断，请联网后再尝试")}));
}

TEST_F(LoginWebTest, TheFederationPortalLogsTheReaderIn)
{
    startService();
    auto session = readySession();
    session->loginDialog().on_carsi_clicked_slot();
    ASSERT_NE(session->loginDialog().externalPage().window(), nullptr);
    EXPECT_EQ(session->loginDialog().externalPage().window()->size(), QSize(700, 800));
    // Nothing is typed or clicked after the portal opens: its pages have to lead back to an
    // address the hook accepts, and the main window shows only once that login is through.
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    EXPECT_TRUE(session->loginDialog().isCarsiUser());
    EXPECT_EQ(session->loginDialog().externalPage().window(), nullptr);
    // The request log confirms that the login went by way of the portal and not by some other
    // route to the main window.
    bool portalAsked = false;
    for (const QJsonObject &request : m_service.LoggedRequests())
        portalAsked |= request.value("path").toString() == "/uniauth/outLogin/wayFless";
    EXPECT_TRUE(portalAsked);
}

TEST_F(LoginWebTest, AnUnboundWeChatScanRegistersWithWeChat)
{
    startService();
    ReaderSettings settings = ReaderSettings::current();
    settings.setValue("WeChatQrUrl", m_service.BaseUrl() + "/connect/qrconnect");
    ReaderSettings::install(settings);
    auto session = readySession();
    session->loginDialog().on_weixin_clicked_slot();
    ASSERT_NE(session->loginDialog().weChatPage().window(), nullptr);
    EXPECT_EQ(session->loginDialog().weChatPage().window()->size(), QSize(800, 600));
    ASSERT_TRUE(waitUntil([&] { return session->loginDialog().weChatPage().prompt() != nullptr; }));
    EXPECT_EQ(session->loginDialog().weChatPage().openId(), "oWX42");
    EXPECT_EQ(session->loginDialog().weChatPage().window(), nullptr);
    session->loginDialog().weChatPage().prompt()->registerButton()->click();
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    bool registered = false;
    // Path and body must match in the same request, which shows that the open id from the scan is
    // the one sent for registration.
    for (const QJsonObject &request : m_service.LoggedRequests())
        registered |= request.value("path").toString() == "/uniauth/qvinter/appwechatlogin" &&
                      request.value("body").toString().contains("openid=oWX42");
    EXPECT_TRUE(registered);
}

TEST_F(LoginWebTest, UsingAnExistingAccountKeepsTheOpenIdForTheLogin)
{
    pointAtLocal();
    CLoginDialog dialog;
    dialog.weChatPage().openQrPage();
    QUrl url("http://127.0.0.1:9/wx?type=1&openid=o7&name=n&state=" + dialog.weChatPage().state());
    dialog.on_requestUrl_slot(url);
    ASSERT_NE(dialog.weChatPage().prompt(), nullptr);
    // Choosing an existing account closes the prompt but keeps the open id for the login that
    // follows. Until then the dialog does not count the reader as a WeChat user.
    dialog.weChatPage().prompt()->haveAccountButton()->click();
    EXPECT_EQ(dialog.weChatPage().prompt(), nullptr);
    EXPECT_EQ(dialog.weChatPage().openId(), "o7");
    EXPECT_FALSE(dialog.isWeChatUser());
}

} // namespace
