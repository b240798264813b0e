// The ways in without a typed password: IP login, and the links to the WeChat and the federation pages,
// open only once the institutions are known and no automatic login is chosen.
#include "reader/shell/LoginDialog.h"

#include "reader/data/FileLog.h"
#include "reader/data/Json.h"

namespace
{

const char *const kOfflineText = "网络连接已中断，请联网后再尝试";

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
        // Once a member's window has been shown, a quiet login by address (asked when the network came back)
        // never takes the place of the session the member chose, even when it answers during a switch.
        if (map.value("rc").toInt() == 0 && !out.isEmpty() && !m_account.login.mainWindowShown)
            m_account.login.accessToken = out.first().toMap().value("jwt").toString().toUtf8();
        emit signal_pendingCommand(false, QByteArray());
        if (!m_account.login.mainWindowShown && isVisible())
            emit signal_switchAccount(m_account.login.accessToken, true);
    }
    m_institutionPage->requestList();
    m_quietUpdate = false;
}

void CLoginDialog::on_weixin_clicked_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    if (m_institutionPage->isLoaded() && !m_accountPage->autoLoginChosen())
        m_weChatPage->openQrPage();
}

void CLoginDialog::on_carsi_clicked_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    m_externalPage->openPortal(m_institutionPage->isLoaded() && !m_accountPage->autoLoginChosen());
}

void CLoginDialog::closeWebWindows()
{
    m_weChatPage->closeWindow();
    m_externalPage->closeWindow();
}

void CLoginDialog::on_requestUrl_slot(QUrl &url)
{
    if (m_weChatPage->window())
        m_weChatPage->onNavigation(url);
    else
        m_externalPage->onNavigation(url);
}
