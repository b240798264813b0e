// The ways in that other pages provide: IP login, the links to the WeChat page, and the external login
// pages (the CARSI portal, an institution's own page). A web page hands over its token in the address of
// its last navigation; only the service's own hosts may hand one over.
#include "reader/shell/LoginDialog.h"

#include "reader/data/Json.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/LoginWebWindow.h"
#include "reader/view/MyWebPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QUrlQuery>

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
        if (map.value("rc").toInt() == 0 && !out.isEmpty())
            m_account.login.accessToken = out.first().toMap().value("jwt").toString().toUtf8();
        emit signal_pendingCommand(false, QByteArray());
        if (!m_account.login.mainWindowShown && isVisible())
            emit signal_switchAccount(m_account.login.accessToken, true);
    }
    requestInstitutions();
    m_quietUpdate = false;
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
        m_weChatPage->openQrPage();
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
    m_webPage = openLoginWebWindow(frame, url, large);
    connect(m_webPage, &MyWebPage::signal_requestUrl, this, &CLoginDialog::on_requestUrl_slot);
}

void CLoginDialog::closeWebWindows()
{
    m_weChatPage->closeWindow();
    if (m_loginWindow)
        m_loginWindow->deleteLater();
    m_loginWindow = nullptr;
    m_webPage = nullptr;
}

void CLoginDialog::on_requestUrl_slot(QUrl &url)
{
    if (m_weChatPage->window())
    {
        m_weChatPage->onNavigation(url);
        return;
    }
    if (!isServiceLoginAddress(url))
    {
        // A page of another host cannot log anybody in; the address is not logged, it may carry a secret.
        FileLog::write("10000", QString("web login: navigation of host %1 ignored").arg(url.host()).toUtf8());
        return;
    }
    const QString token = QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded);
    if (!token.isEmpty() && m_loginWindow)
    {
        if (m_webPage && m_webPage->scrollBarsVisible())
            m_account.login.carsiUser = true;
        else
            m_account.login.externalUser = true;
        loginWithToken(token.toUtf8());
    }
    closeWebWindows();
}
