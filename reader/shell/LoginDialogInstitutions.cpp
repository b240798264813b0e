#include "reader/shell/LoginDialog.h"

#include "reader/common/ReaderSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace
{

struct Placeholders
{
    const char *libID;
    const char *account;
    const char *password;
};

// Institutions whose readers know their accounts by other names.
const Placeholders kSpecialPlaceholders[] = {
    {"sso-unified", "统一身份认证帐号", nullptr},
    {"card-or-id", "读者证号/身份证号", nullptr},
    {"staff-student", "教工请用教工号/学生请用学生证号", "默认密码47474747"},
};

} // namespace

void CLoginDialog::onInstitutionsReady(bool lastUserLogsIn)
{
    setControlsEnabled(true);
    if (lastUserLogsIn)
        on_login_slot();
}

void CLoginDialog::onInstitutionChosen()
{
    const LibraryInfo &info = m_account.currentInstitution();
    m_serviceBase = info.uniauthurl.isEmpty() ? ReaderSettings::current().authServerUrl() + "/uniauth" : info.uniauthurl;
    if (info.loginType == 0 || (info.loginType == 1 && info.carsiIdp.isEmpty() && info.m_url.isEmpty()))
    {
        const bool account = info.loginType == 0;
        m_registerButton->setVisible(account);
        m_recoveryButton->setVisible(account);
        m_spacer->setVisible(account);
        m_rememberBox->show();
        m_autoBox->show();
        m_accountEdit->setEnabled(true);
        m_passwordEdit->setEnabled(true);
        m_accountEdit->setPlaceholderText(account ? QStringLiteral("手机号/邮箱/用户名")
                                                  : QStringLiteral("借阅证号/一卡通号"));
    }
    else
    {
        m_externalPage->openInstitutionLogin();
    }
    applyInstitutionPlaceholders();
    fillUsers(true);
    const bool platformLinks = info.serverUrl.isEmpty() || info.serverUrl == ReaderSettings::current().webSiteUrl();
    m_weChatPage->setLinkVisible(platformLinks);
    m_externalPage->setLinkVisible(platformLinks);
}

void CLoginDialog::applyInstitutionPlaceholders()
{
    for (const Placeholders &special : kSpecialPlaceholders)
    {
        if (m_account.currentInstitution().libID != QLatin1String(special.libID))
            continue;
        m_accountEdit->setPlaceholderText(QString::fromUtf8(special.account));
        if (special.password)
            m_passwordEdit->setPlaceholderText(QString::fromUtf8(special.password));
    }
}
