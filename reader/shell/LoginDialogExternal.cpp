// The ways in that other pages provide: IP login, the WeChat QR page with its binding prompt, and the
// external login pages (the CARSI portal, an institution's own page). A web page hands over its token
// in the address of its last navigation; only the service's own hosts may hand one over.
#include "reader/shell/LoginDialog.h"

#include "reader/data/Json.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/WXPrompt.h"
#include "reader/view/MyWebPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebSettings>
#include <QWebView>

namespace
{

const char *const kOfflineText = "网络连接已中断，请联网后再尝试";

QString hostOf(const QString &address)
{
    return QUrl(address).host().toLower();
}

} // namespace

void CLoginDialog::requestIpLogin()
{
    const QString path = "qvinter/appiplogin";
    sendRequest(ServiceRequests::IpLogin, path, QString(),
                [this](const QByteArray &answer) { onIpLoginAnswer(answer); });
    FileLog::write("10100", (path + ": ").toUtf8());
}

void CLoginDialog::onIpLoginAnswer(const QByteArray &answer)
{
    const QVariantMap map = parseJson(answer).toMap();
    if (!map.isEmpty())
    {
        const QVariantList out = map.value("out").toList();
        if (map.value("rc").toInt() == 0 && !out.isEmpty())
            m_account.login.accessToken = out.first().toMap().value("jwt").toString().toUtf8();
        emit signal_pendingCommand(false, QByteArray());
        if (!m_account.login.mainWindowShown && isVisible())
            emit signal_switchAccount(m_account.login.accessToken, true);
    }
    requestInstitutions();
    m_quietUpdate = false;
}

void CLoginDialog::clearWeChatState()
{
    m_weChatOpenId.clear();
    m_weChatNickname.clear();
    m_weChatNeedsBinding = false;
    if (m_weChatPrompt)
        m_weChatPrompt->deleteLater();
    m_weChatPrompt = nullptr;
    m_account.login.weChatUser = false;
}

bool CLoginDialog::institutionsLoaded() const
{
    return m_institutionBox->count() > 0 && m_institutionBox->itemText(0) == QStringLiteral("Lumo中心");
}

void CLoginDialog::on_weixin_clicked_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    if (institutionsLoaded() && !m_autoBox->isChecked())
        openWeChatQrPage();
}

void CLoginDialog::on_carsi_clicked_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    if (m_account.currentInstitution().carsiIdp.isEmpty())
        outLogin(QString(), true, false);
    else if (institutionsLoaded() && !m_autoBox->isChecked())
        outLogin(m_account.currentInstitution().carsiIdp, true, true);
}

QString CLoginDialog::newLoginState()
{
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

QString CLoginDialog::weChatQrAddress(const QString &state)
{
    const ReaderSettings &settings = ReaderSettings::current();
    QUrl site(settings.webSiteUrl());
    // The redirect brings the login's code back: never over plain http.
    site.setScheme("https");
    site.setPath("/");
    site.setQuery(QString());
    // The redirect address goes in as it is: its AppId travels as one more item of the page's query.
    return QStringLiteral("%1?appid=%2&redirect_uri=%3%4%5&response_type=code&scope=snsapi_login&state=%6")
        .arg(settings.value("WeChatQrUrl"), settings.value("WeChatAppId"), site.toString(),
             QStringLiteral("opacWechat/auth/wechatLogin?autologin=0&AppId="), QString::fromLatin1(kAppId), state);
}

void CLoginDialog::openWeChatQrPage()
{
    if (m_weChatWindow)
        return;
    auto *frame = new QFrame;
    frame->setFixedSize(800, 600);
    m_weChatWindow = frame;
    m_weChatState = newLoginState();
    openWebWindow(frame, weChatQrAddress(m_weChatState), false);
}

void CLoginDialog::outLogin(QString url, bool portal, bool withInstitution)
{
    const QString portalPage = ReaderSettings::current().authServerUrl() + "/uniauth/outLogin/wayFless?gotoUrl=2";
    QString page = url;
    if (portal)
        page = withInstitution ? portalPage + "&pinst=" + QString::fromUtf8(QUrl::toPercentEncoding(url)) : portalPage;
    openLoginPage(page, portal);
}

void CLoginDialog::openLoginPage(const QString &url, bool large)
{
    if (m_loginWindow)
        return;
    auto *frame = new QFrame;
    if (large)
        frame->setFixedSize(700, 800);
    else
        frame->setFixedSize(450, 780);
    m_loginWindow = frame;
    openWebWindow(frame, url, large);
}

void CLoginDialog::openWebWindow(QWidget *frame, const QString &url, bool large)
{
    frame->setWindowTitle(QStringLiteral("Lumora"));
    frame->setWindowFlags(frame->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWebView(frame);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new MyWebPage(view);
    page->setScrollBarsVisible(large);
    page->settings()->setDefaultTextEncoding("utf-8");
    // Login pages need their scripts; nothing else of the browser is let in.
    page->settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    page->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    page->settings()->setAttribute(QWebSettings::JavaEnabled, false);
    view->setPage(page);
    connect(page, &MyWebPage::signal_requestUrl, this, &CLoginDialog::on_requestUrl_slot);
    layout->addWidget(view);
    m_webPage = page;
    frame->show();
    view->load(QUrl(url));
}

void CLoginDialog::closeWebWindows()
{
    for (QPointer<QWidget> *window : {&m_weChatWindow, &m_loginWindow})
    {
        if (*window)
            (*window)->deleteLater();
        *window = nullptr;
    }
    m_webPage = nullptr;
    m_weChatState.clear();
}

bool CLoginDialog::isServiceAddress(const QUrl &url)
{
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return false;
    const ReaderSettings &settings = ReaderSettings::current();
    const QString host = url.host().toLower();
    return !host.isEmpty() && (host == hostOf(settings.webSiteUrl()) || host == hostOf(settings.authServerUrl()));
}

void CLoginDialog::on_requestUrl_slot(QUrl &url)
{
    if (!isServiceAddress(url))
    {
        // A page of another host cannot log anybody in; the address is not logged, it may carry a secret.
        FileLog::write("10000", QString("web login: navigation of host %1 ignored").arg(url.host()).toUtf8());
        return;
    }
    const QUrlQuery query(url);
    if (m_weChatWindow &&
        (m_weChatState.isEmpty() || query.queryItemValue("state", QUrl::FullyDecoded) != m_weChatState))
    {
        // The end of a QR login this reader did not begin (or began another time): a page could log the
        // reader into somebody else's account.
        FileLog::write("10000", "web login: QR login with a state this login did not give ignored");
        closeWebWindows();
        return;
    }
    const QString token = query.queryItemValue("token", QUrl::FullyDecoded);
    if (!token.isEmpty())
    {
        if (m_weChatWindow)
        {
            m_account.login.accessToken = token.toUtf8();
            m_account.login.weChatUser = true;
            requestBorrowMode(m_account.login.accessToken);
        }
        else if (m_loginWindow)
        {
            m_account.login.accessToken = token.toUtf8();
            if (m_webPage && m_webPage->scrollBarsVisible())
                m_account.login.carsiUser = true;
            else
                m_account.login.externalUser = true;
            requestBorrowMode(m_account.login.accessToken);
        }
    }
    else if (m_weChatWindow)
    {
        const QString type = query.queryItemValue("type", QUrl::FullyDecoded);
        if (!type.isEmpty())
        {
            m_weChatNeedsBinding = type.toInt() != 0;
            m_weChatOpenId = query.queryItemValue("openid", QUrl::FullyDecoded);
            m_weChatNickname = query.queryItemValue("name", QUrl::FullyDecoded);
            if (m_weChatNeedsBinding)
                showWeChatPrompt();
        }
    }
    closeWebWindows();
}

void CLoginDialog::showWeChatPrompt()
{
    if (m_weChatPrompt)
        m_weChatPrompt->deleteLater();
    m_weChatPrompt = new CWXPrompt;
    m_weChatPrompt->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
    m_weChatPrompt->setAttribute(Qt::WA_TranslucentBackground);
    m_weChatPrompt->setFixedSize(418, 248);
    connect(m_weChatPrompt, &CWXPrompt::signal_WXClicked, this, &CLoginDialog::on_wxLogin_slot);
    connect(m_weChatPrompt, &CWXPrompt::signal_WXClose, this, &CLoginDialog::on_wxClose_slot);
    m_weChatPrompt->show();
}

void CLoginDialog::on_wxLogin_slot(bool existingAccount)
{
    if (existingAccount)
    {
        if (m_weChatPrompt)
            m_weChatPrompt->deleteLater();
        m_weChatPrompt = nullptr;
        m_account.login.weChatUser = false;
        show();
        m_accountEdit->setFocus();
        return;
    }
    const QString body =
        QStringLiteral("openid=%1&nickname=%2&cusruid=%3&autoLogon=%4&appid=%5")
            .arg(QString::fromUtf8(percentEncode(m_weChatOpenId)), QString::fromUtf8(percentEncode(m_weChatNickname)),
                 QString(), "1", QString::fromLatin1(kAppId));
    sendLoginRequest(ServiceRequests::WeChatLogin, "qvinter/appwechatlogin", body,
                     [this](const QVariantMap &, const QVariantMap &first) { onLoginToken(first); });
}

void CLoginDialog::on_wxClose_slot()
{
    clearWeChatState();
    show();
}
