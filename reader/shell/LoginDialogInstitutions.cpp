#include "reader/shell/LoginDialog.h"

#include "reader/shell/LibraryList.h"
#include "reader/common/ReaderSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace
{

const char *const kCustomerListAppId = "5f3a9c0e7b2d14a";
constexpr int kPlatformCustomerCode = 2;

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

// The institution the Institution setting names (customer code, name or id) as an index of the list, or
// 0, the platform itself, when it names none of them.
int configuredInstitution(const QList<LibraryInfo> &institutions)
{
    const QString wanted = ReaderSettings::current().institution().trimmed();
    if (wanted.isEmpty())
        return 0;
    for (int i = 0; i < institutions.size(); ++i)
    {
        const LibraryInfo &info = institutions.at(i);
        if (info.libName == wanted || info.libID == wanted || QString::number(info.customerCode) == wanted)
            return i;
    }
    return 0;
}

} // namespace

void CLoginDialog::requestInstitutions()
{
    if (!m_account.institutions().isEmpty())
        return;
    setControlsEnabled(false);
    sendRequest(
        ServiceRequests::Institutions, "qvinter/customer",
        QString("appid=%1&key=%2&cityname=%3&pid=%4&isua=%5&cusid=%6").arg(kCustomerListAppId, "", "", "0", "", ""),
        [this](const QByteArray &answer) { onInstitutions(answer); });
}

void CLoginDialog::onInstitutions(const QByteArray &answer)
{
    if (!m_account.institutions().isEmpty())
        return;
    LibraryList list;
    list.parse(answer);
    m_account.setInstitutions(list.libraries());
    if (m_account.institutions().isEmpty())
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("获取图书馆信息失败！"));
        m_institutionBox->setItemText(0, QStringLiteral("获取图书馆信息失败！"));
        return;
    }
    loadUsers(0);
    loadUsers(1);
    m_ipLoginTried = true;
    // Filling the box reports each current-item change; the choice is made once, below.
    m_institutionBox->blockSignals(true);
    m_institutionBox->removeItem(0);
    int match = -1;
    for (int i = 0; i < m_account.institutions().size(); ++i)
    {
        m_institutionBox->addItem(m_account.institutions().at(i).libName);
        if (m_account.institutions().at(i).customerCode == m_account.lastUser().ccode)
            match = i;
    }
    m_institutionBox->setInsertPolicy(QComboBox::NoInsert);
    LibraryInfo platform;
    platform.libName = QStringLiteral("Lumo中心");
    platform.customerCode = kPlatformCustomerCode;
    m_account.prependInstitution(platform);
    m_institutionBox->insertItem(0, platform.libName);
    m_institutionBox->blockSignals(false);

    if (match >= 0 || m_account.lastUser().ccode == kPlatformCustomerCode)
    {
        const int item = m_account.lastUser().ccode == kPlatformCustomerCode ? 0 : match + 1;
        m_institutionBox->setCurrentIndex(item);
        on_selected_slot(item);
        setControlsEnabled(true);
        if (m_account.lastUser().autoLogin != 0 && !m_account.login.switching)
            on_login_slot();
        return;
    }
    const int item = configuredInstitution(m_account.institutions());
    m_institutionBox->setCurrentIndex(item);
    on_selected_slot(item);
    setControlsEnabled(true);
}

void CLoginDialog::on_selected_slot(int index)
{
    if (!m_account.chooseInstitution(index))
        return;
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
    else if (info.loginType == 1)
    {
        if (!info.carsiIdp.isEmpty())
            m_externalPage->outLogin(info.libID, true, true);
        else
            m_externalPage->outLogin(info.m_url, false, true);
    }
    else if (info.loginType == 2)
    {
        m_externalPage->outLogin(info.carsiIdp.isEmpty() ? info.m_url : info.libID, !info.carsiIdp.isEmpty(), true);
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

void CLoginDialog::on_complete_slot(QString text)
{
    for (int i = 0; i < m_account.institutions().size(); ++i)
    {
        if (m_account.institutions().at(i).libName == text)
        {
            on_selected_slot(i);
            return;
        }
    }
}

void CLoginDialog::on_le_return_slot()
{
    if (m_institutionBox->lineEdit()->text() == m_account.currentInstitution().libName)
        on_selected_slot(m_institutionBox->currentIndex());
}
