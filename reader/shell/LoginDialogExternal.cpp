// The ways in that other pages provide: IP login here; WeChat, external login pages, registration and
// password recovery arrive with their own windows and only report here until then.
#include "reader/shell/LoginDialog.h"

#include "reader/data/Json.h"
#include "reader/shell/FileLog.h"
#include "reader/shell/LibraryThread.h"

void CLoginDialog::requestIpLogin()
{
    waitForRequest();
    m_requestThread->setUrl(m_serviceBase, 0);
    const QString path = "qvinter/appiplogin";
    sendRequest(path, QString(), 13);
    FileLog::write("10100", (path + ": ").toUtf8());
}

void CLoginDialog::onIpLoginAnswer(const QByteArray &answer)
{
    const QVariantMap map = parseJson(answer).toMap();
    if (!map.isEmpty())
    {
        const QVariantList out = map.value("out").toList();
        if (map.value("rc").toInt() == 0 && !out.isEmpty())
            m_accessToken = out.first().toMap().value("jwt").toString().toUtf8();
        m_mainWindow.setPendingCommand(false, QByteArray());
        if (!m_mainWindowShown && isVisible())
            m_mainWindow.switchAccount(m_accessToken, this, true);
    }
    requestInstitutions();
    m_quietUpdate = false;
}

void CLoginDialog::clearWeChatState()
{
    m_weChatOpenId.clear();
    m_weChatNickname.clear();
    m_weChatNeedsBinding = false;
}

void CLoginDialog::on_reg_slot()
{
    FileLog::write("10000", "registration page not available yet");
}

void CLoginDialog::on_pwd_slot()
{
    FileLog::write("10000", "password recovery page not available yet");
}

void CLoginDialog::on_return_slot()
{
    m_returnTimer.stop();
}

void CLoginDialog::outLogin(QString url, bool carsi, bool)
{
    FileLog::write("10000", QString("external login page %1 (%2) not available yet").arg(url).arg(carsi).toUtf8());
}

void CLoginDialog::on_weixin_clicked_slot()
{
    FileLog::write("10000", "WeChat login not available yet");
}

void CLoginDialog::on_carsi_clicked_slot()
{
    FileLog::write("10000", "CARSI login not available yet");
}
