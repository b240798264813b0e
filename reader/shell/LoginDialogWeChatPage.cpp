/*
 * Signs a user in by WeChat QR code. openQrPage shows the code page in a web window under a fresh
 * state, and onNavigation watches the addresses that page requests until one ends the login. A
 * token there goes straight to the host; a non-zero type instead opens a prompt asking whether to
 * use an existing account or sign in with the WeChat identity. The open id and nickname taken from
 * that address must last until the prompt is answered, and clear() drops them.
 */
#include "reader/shell/LoginDialogWeChatPage.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/shell/LoginAccount.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/LoginPageWidgets.h"
#include "reader/shell/LoginWebWindow.h"
#include "reader/shell/WXPrompt.h"
#include "reader/view/MyWebPage.h"

#include <QFrame>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

LoginDialogWeChatPage::LoginDialogWeChatPage(LoginPageHost &host, LoginAccount &account, QWidget *frame,
                                             QObject *parent)
    : QObject(parent), m_host(host), m_account(account)
{
    m_link = makeLoginLink(QStringLiteral("微信"), LoginLinkLook::Social, frame);
    m_icon = makeLoginIcon(":/login/Resources/login/weixin.png", m_link, frame);
}

QString LoginDialogWeChatPage::openId() const
{
    return m_account.login.weChatOpenId;
}

void LoginDialogWeChatPage::setLinkVisible(bool visible)
{
    m_link->setVisible(visible);
    m_icon->setVisible(visible);
}

// Sixteen random bytes from the system generator, written as 32 hexadecimal characters, so one
// login's state can't be foretold from another's.
QString LoginDialogWeChatPage::newLoginState()
{
    QByteArray bytes(16, '\0');
    // Four 32-bit values fill exactly the 16 bytes; the buffer size and this count must change
    // together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

QString LoginDialogWeChatPage::qrAddress(const QString &state)
{
    const ReaderSettings &settings = ReaderSettings::current();
    QUrl site(settings.webSiteUrl());
    // The redirect brings the login's code back: never over plain http.
    site.setScheme("https");
    site.setPath("/");
    // A null query also removes the question mark, so the address ends in "/" and the path below
    // can be appended directly.
    site.setQuery(QString());
    // The redirect address goes in as it is: its AppId travels as one more item of the page's query.
    return QStringLiteral("%1?appid=%2&redirect_uri=%3%4%5&response_type=code&scope=snsapi_login&state=%6")
        .arg(settings.value("WeChatQrUrl"), settings.value("WeChatAppId"), site.toString(),
             QStringLiteral("opacWechat/auth/wechatLogin?autologin=0&AppId="),
             QString::fromLatin1(CLoginDialog::kAppId), state);
}

void LoginDialogWeChatPage::openQrPage()
{
    // One QR window at a time: a second call would replace m_state and make the open page's answer
    // fail the check.
    if (m_window)
        return;
    auto *frame = new QFrame;
    frame->setFixedSize(800, 600);
    m_window = frame;
    m_state = newLoginState();
    MyWebPage *page = openLoginWebWindow(frame, qrAddress(m_state), false);
    connect(page, &MyWebPage::signal_requestUrl, this, [this](QUrl &url) { onNavigation(url); });
}

// Also called from onNavigation, while the page's signal is still being delivered, hence
// deleteLater. With the state emptied, a late navigation that names a state is refused.
void LoginDialogWeChatPage::closeWindow()
{
    if (m_window)
        m_window->deleteLater();
    m_window = nullptr;
    m_state.clear();
}

// Addresses that aren't accepted leave the window open; an accepted one closes it, whatever it
// carries.
void LoginDialogWeChatPage::onNavigation(const QUrl &url)
{
    if (!acceptsLoginNavigation(url))
        return;
    const QUrlQuery query(url);
    // The service's hosts may end a QR login without a state; one that names a state must name this
    // login's, else it ends a login this reader did not begin (or began another time).
    if (query.hasQueryItem("state") &&
        (m_state.isEmpty() || query.queryItemValue("state", QUrl::FullyDecoded) != m_state))
    {
        FileLog::write("10000", "web login: QR login with a state this login did not give ignored");
        closeWindow();
        return;
    }
    const QString token = query.queryItemValue("token", QUrl::FullyDecoded);
    if (!token.isEmpty())
    {
        m_account.login.weChatUser = true;
        m_host.loginWithToken(token.toUtf8());
    }
    else
    {
        const QString type = query.queryItemValue("type", QUrl::FullyDecoded);
        if (!type.isEmpty())
        {
            // Type "1" asks for the prompt. Type "0", or text that isn't a number, stores the open
            // id and name without one.
            m_needsBinding = type.toInt() != 0;
            m_account.login.weChatOpenId = query.queryItemValue("openid", QUrl::FullyDecoded);
            m_nickname = query.queryItemValue("name", QUrl::FullyDecoded);
            if (m_needsBinding)
                showPrompt();
        }
    }
    closeWindow();
}

// Reached from the prompt's own signals too, so the prompt is deleted once control is back in the
// event loop.
void LoginDialogWeChatPage::dropPrompt()
{
    if (m_prompt)
        m_prompt->deleteLater();
    m_prompt = nullptr;
}

void LoginDialogWeChatPage::clear()
{
    m_account.login.weChatOpenId.clear();
    m_nickname.clear();
    m_needsBinding = false;
    dropPrompt();
    m_account.login.weChatUser = false;
}

void LoginDialogWeChatPage::showPrompt()
{
    dropPrompt();
    // Created without a parent, so dropPrompt is what frees it.
    m_prompt = new CWXPrompt;
    m_prompt->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    m_prompt->setAttribute(Qt::WA_TranslucentBackground);
    m_prompt->setFixedSize(418, 248);
    connect(m_prompt, &CWXPrompt::signal_WXClicked, this, &LoginDialogWeChatPage::onPromptAnswer);
    connect(m_prompt, &CWXPrompt::signal_WXClose, this, &LoginDialogWeChatPage::onPromptClosed);
    m_prompt->show();
}

// For an existing account the open id is kept, available through openId(), while weChatUser is
// cleared because an ordinary account login follows. Otherwise the WeChat identity itself is sent
// and the returned jwt signs the user in.
void LoginDialogWeChatPage::onPromptAnswer(bool existingAccount)
{
    if (existingAccount)
    {
        dropPrompt();
        m_account.login.weChatUser = false;
        m_host.pageWindow()->show();
        emit accountLoginChosen();
        return;
    }
    const QString body = QStringLiteral("openid=%1&nickname=%2&cusruid=%3&autoLogon=%4&appid=%5")
                             .arg(QString::fromUtf8(CLoginDialog::percentEncode(m_account.login.weChatOpenId)),
                                  QString::fromUtf8(CLoginDialog::percentEncode(m_nickname)), QString(), "1",
                                  QString::fromLatin1(CLoginDialog::kAppId));
    m_host.send(ServiceRequests::WeChatLogin, "qvinter/appwechatlogin", body,
                [this](const QVariantMap &, const QVariantMap &first) {
                    m_host.loginWithToken(first.value("jwt").toString().toUtf8());
                });
}

// Closing the prompt abandons the WeChat login, so unlike the existing-account answer it forgets
// the open id as well.
void LoginDialogWeChatPage::onPromptClosed()
{
    clear();
    m_host.pageWindow()->show();
}
