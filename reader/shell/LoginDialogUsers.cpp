/*
 * Moves login accounts between the encrypted user file and the dialog's fields, and decides what
 * happens when the service is or isn't reachable. Stored XML nodes become LoginUser records
 * through loginUserOf; fillUsers and loadUsers put them into the fields, while storeAccountUser
 * and saveLoginUser write back and save. The node marked "last" links the two directions, since it
 * picks the account offered next time. checkUpdate starts from a reachability test: an answer goes
 * on to the updater, and no connection leads to a sign-in from the stored accounts.
 */
#include "reader/shell/LoginDialog.h"

#include "reader/common/ReaderVersion.h"
#include "reader/data/DataFolder.h"
#include "reader/data/Json.h"
#include "reader/net/Heartbeat.h"
#include "reader/net/PlatformClient.h"
#include "reader/common/ReaderSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QStringListModel>
#include <QTimer>

namespace
{

// Same order as the flags array in saveLoginUser, which uses one index for both; a new entry needs
// its flag at the same place and a higher loop bound.
const char *const kSharedUsers[] = {"IPUSER", "WXUSER", "TRDUSER", "CARSIUSER"};

} // namespace

// Numeric attributes that are missing or not a number become 0, so an incomplete node reads as not
// last, not remembered and without automatic login.
LoginUser CLoginDialog::loginUserOf(const QDomNamedNodeMap &user)
{
    LoginUser record;
    record.username = attributeValue(user, "username");
    record.password = attributeValue(user, "password");
    record.autoLogin = attributeValue(user, "auto").toInt();
    record.remember = attributeValue(user, "remember").toInt();
    record.last = attributeValue(user, "last").toInt();
    record.ccode = attributeValue(user, "ccode").toInt();
    record.token = attributeValue(user, "token");
    record.borrowmode = attributeValue(user, "borrowmode");
    return record;
}

void CLoginDialog::loadUserFile()
{
    m_userInfo.setFileName(DataFolder::current().userInfoFile());
    m_userInfo.loadEncrypted();
    m_userInfo.useDecrypted();
    m_userInfo.load();
}

void CLoginDialog::saveUserFile()
{
    m_userInfo.save();
    m_userInfo.saveEncrypted(m_userInfo.xmlText());
}

// Stops at the first account of the group marked last. One that isn't remembered still becomes
// m_lastUser, but the text fields keep what they had.
void CLoginDialog::loadUsers(int group)
{
    QList<QDomNamedNodeMap> users;
    m_userInfo.usersOfType(group, users);
    for (const QDomNamedNodeMap &user : users)
    {
        const LoginUser record = loginUserOf(user);
        if (record.last == 0)
            continue;
        if (record.remember != 0)
        {
            m_accountEdit->setText(record.username);
            m_passwordEdit->setText(record.password);
        }
        m_rememberBox->setChecked(record.remember != 0);
        m_lastUser = record;
        return;
    }
}

// m_userNames and m_users are filled in step, because on_actived_slot finds a name in the first
// and uses its index in the second.
void CLoginDialog::fillUsers(bool autoLogin)
{
    m_userNames.clear();
    m_users.clear();
    QList<QDomNamedNodeMap> users;
    m_userInfo.usersOfType(m_currentInstitution.loginType, users);
    for (const QDomNamedNodeMap &user : users)
    {
        const LoginUser record = loginUserOf(user);
        m_userNames.append(record.username);
        // Institutions can share a login type, so the customer code must match too before an
        // account fills the fields.
        if (record.ccode == m_currentInstitution.customerCode && record.remember != 0 && record.last != 0)
        {
            m_accountEdit->setText(record.username);
            // Password and boxes follow the account name: on_textChange_slot clears all three, so
            // setting them earlier could lose them.
            m_passwordEdit->setText(record.password);
            m_rememberBox->setChecked(true);
            if (record.autoLogin != 0 && !m_switching)
            {
                m_autoBox->setChecked(true);
                if (autoLogin)
                    on_login_slot();
                // Added here as well because the break skips the append below; without it the name
                // would have no record at its index.
                m_users.append(record);
                break;
            }
        }
        m_users.append(record);
    }
    if (!m_userNames.isEmpty())
        m_accountModel->setStringList(m_userNames);
}

void CLoginDialog::storeAccountUser(const QString &account, const QString &password, bool remember, bool autoLogin)
{
    // Clears the old mark before this account gets its own, so that a later load doesn't stop at
    // an earlier account.
    m_userInfo.clearLast();
    const int group = m_currentInstitution.loginType;
    const QString ccode = QString::number(m_currentInstitution.customerCode);
    const QDomNamedNodeMap user = m_userInfo.findUser(group, "username", account);
    // An empty attribute map means the account wasn't found. A found map refers to the node inside
    // the document, so setting attributes through it changes what saveUserFile writes.
    if (user.count() > 0)
    {
        m_userInfo.setAttribute(user, "auto", autoLogin ? "1" : "0");
        m_userInfo.setAttribute(user, "last", "1");
        m_userInfo.setAttribute(user, "remember", remember ? "1" : "0");
        m_userInfo.setAttribute(user, "password", password);
        m_userInfo.setAttribute(user, "ccode", ccode);
    }
    else
    {
        m_userInfo.saveUser(group, account, password, autoLogin, remember, ccode);
    }
    saveUserFile();
}

// Shared users live in group 0 under a fixed name, without a password. The node is created on
// first use, so callers needn't check for it.
QDomNamedNodeMap CLoginDialog::specialUser(const QString &name)
{
    const QDomNamedNodeMap user = m_userInfo.findUser(0, "username", name);
    if (user.count() > 0)
        return user;
    return m_userInfo.saveUser(0, name, QString(), false, false, QString());
}

// Files the token and the answer under the user who signed in. The first raised flag selects a
// shared user: with just m_weChatUser set, index 0 is passed over, index 1 gives WXUSER, and the
// filled map ends the loop.
void CLoginDialog::saveLoginUser(const QVariantMap &value)
{
    QDomNamedNodeMap user;
    const bool flags[] = {m_ipUser, m_weChatUser, m_externalUser, m_carsiUser};
    for (int i = 0; i < 4 && user.count() == 0; ++i)
    {
        if (flags[i])
            user = specialUser(QString::fromLatin1(kSharedUsers[i]));
    }
    // The flags are tested again so that a shared login without a node isn't filed under whatever
    // name stands in the account field.
    if (user.count() == 0 && !m_ipUser && !m_weChatUser && !m_externalUser && !m_carsiUser)
        user = m_userInfo.findUser(m_currentInstitution.loginType, "username", m_accountEdit->text());
    if (user.count() > 0)
    {
        m_userInfo.setAttribute(user, "token", QString::fromUtf8(m_accessToken));
        m_userInfo.setAttribute(user, "borrowmode", QString::fromUtf8(serializeJson(value)));
        m_userInfo.setAttribute(user, "last", "1");
        saveUserFile();
    }
    // Read back after the attributes were set, so the record carries the new token. Without a node
    // it is a blank record.
    const LoginUser record = user.count() > 0 ? loginUserOf(user) : LoginUser();
    if (record.username != m_lastUser.username)
        m_lastUser = record;
}

// Online, the fields just filled are emptied for a fresh entry; offline they stay filled.
// Resetting the four flags keeps the next saveLoginUser from choosing the previous shared user.
void CLoginDialog::prepareRelogin()
{
    fillUsers(true);
    if (m_online)
    {
        m_accountEdit->clear();
        m_accountEdit->setFocus();
        m_passwordEdit->clear();
    }
    m_accessToken.clear();
    m_ipUser = m_weChatUser = m_externalUser = m_carsiUser = false;
}

void CLoginDialog::on_actived_slot(QString name)
{
    // An account taken from the list under the field: the password comes next, typed over any
    // remembered one. The list hands the focus back to the account field as it closes, so the password
    // field takes it again afterwards.
    focusPasswordField();
    QTimer::singleShot(0, this, [this] { focusPasswordField(); });
    if (m_users.isEmpty())
        return;
    const int index = m_userNames.indexOf(name);
    if (index < 0 || index >= m_users.size())
        return;
    const LoginUser &record = m_users.at(index);
    // An account that isn't remembered leaves the fields alone; its password has to be typed.
    if (record.remember == 0)
        return;
    m_accountEdit->setText(name);
    m_passwordEdit->setText(record.password);
    m_autoBox->setChecked(record.autoLogin != 0);
    m_rememberBox->setChecked(record.remember != 0);
}

void CLoginDialog::focusPasswordField()
{
    m_passwordEdit->setFocus(Qt::OtherFocusReason);
    m_passwordEdit->selectAll();
}

// With on_autoState_slot this keeps one rule: automatic login implies remembering. Clearing
// "remember" clears "auto", and the other slot then finds "auto" off and does nothing, so the two
// can't call each other endlessly.
void CLoginDialog::on_remState_slot(int)
{
    if (!m_rememberBox->isChecked() && m_autoBox->isChecked())
        m_autoBox->setChecked(false);
}

void CLoginDialog::on_autoState_slot(int)
{
    if (m_autoBox->isChecked() && !m_rememberBox->isChecked())
        m_rememberBox->setChecked(true);
}

void CLoginDialog::on_textChange_slot(QString)
{
    m_rememberBox->setChecked(false);
    m_autoBox->setChecked(false);
    m_passwordEdit->clear();
}

// Going offline is just recorded. Coming back may start an IP login, at most once unless the
// institution list is still empty, in which case the attempt is allowed again.
void CLoginDialog::on_networkState_slot(bool online)
{
    m_online = online;
    if (!online)
        return;
    // What was queued while the service could not be reached goes out now.
    emit signal_networkBack();
    if (m_institutionBox->count() <= 1 && m_institutions.isEmpty())
        m_ipLoginTried = false;
    if (m_ipLoginTried || !m_quietUpdate)
        return;
    // Set before the request goes out, so a second online signal doesn't send another.
    m_ipLoginTried = true;
    requestIpLogin();
}

void CLoginDialog::checkUpdate(bool)
{
    if (CHeartbeat::isReachable(QUrl(ReaderSettings::current().webSiteUrl()), 30000))
    {
        sendCall(loginCall(ServiceRequests::UpdateDescription,
                           ReaderSettings::current().clientApiUrl() + "/config.json", QString(), QByteArray()),
                 [this](const QByteArray &answer) { onUpdateAnswer(answer); });
        return;
    }
    // Group 1 is read second, so its last account replaces the one from group 0 in m_lastUser.
    loadUsers(0);
    loadUsers(1);
    m_online = false;
    on_login_slot();
}

// True means the answer is used up and the caller has no data to parse: it was empty, or its
// lowercased text contains "<html" or "java".
bool CLoginDialog::isHtmlAnswer(const QByteArray &answer, const ServiceRequest &request)
{
    if (answer.isEmpty())
    {
        // A login that got no answer may be tried again.
        m_loginBusy = false;
        // Requests are told apart by address, so callers must pass the ServiceRequests object
        // itself; a copy would match nothing. An unanswered IP login falls back to the institution
        // list.
        if (&request == &ServiceRequests::IpLogin && !m_mainWindowShown)
        {
            m_ipLoginTried = true;
            requestInstitutions();
        }
        return true;
    }
    const QByteArray lower = answer.toLower();
    if (!lower.contains("<html") && !lower.contains("java"))
        return false;
    if (m_loginBusy)
        m_loginBusy = false;
    else if (&request == &ServiceRequests::UpdateDescription && (m_shellShown && m_shellShown()))
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("您安装的已经是最新版本"));
    m_quietUpdate = true;
    return true;
}

// The updater gets option and value pairs first and the service's raw answer as the last argument.
void CLoginDialog::onUpdateAnswer(const QByteArray &answer)
{
    const QVariantMap description = parseJson(answer).toMap();
    const QString updater = DataFolder::current().programFolder() + "/update";
    // The updater reads the same settings; those this run took from its command line go along.
    QStringList arguments;
    const ReaderSettings &settings = ReaderSettings::current();
    for (const ReaderSettings::Definition &definition : ReaderSettings::definitions())
    {
        if (settings.source(definition.name) == ReaderSettings::Source::CommandLine)
            arguments << QString::fromLatin1(definition.option) << settings.value(definition.name);
    }
    arguments << QString::fromUtf8(answer);
    if (description.value("force").toBool())
    {
        QProcess process;
        process.start(updater, arguments);
        // A forced update blocks here without a time limit until the updater ends. Leaving earlier
        // would destroy the QProcess, which kills a process still running.
        if (process.waitForStarted())
            process.waitForFinished(-1);
    }
    else
    {
        QProcess::startDetached(updater, arguments);
    }
    // The quiet mark covers one answer: it suppresses the message once and is then reset.
    if (m_quietUpdate)
    {
        m_quietUpdate = false;
        return;
    }
    if (compareVersions(fileVersion(), description.value("version").toString()) >= 0)
        showMessageBox(this, QMessageBox::NoIcon, QStringLiteral("升级"), QStringLiteral("PC 阅读器已是最新"));
}

// Compares part by part as numbers: 2.10 against 2.9 gives 1, though as text it would sort lower.
// Equal parts with different lengths favour the longer, so 1.2 against 1.2.0 gives -1. A part that
// isn't a number gives -2 if reached before a difference; an empty version does so at once.
int CLoginDialog::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split('.');
    const QStringList right = b.split('.');
    const int shorter = std::min(left.size(), right.size());
    for (int i = 0; i < shorter; ++i)
    {
        bool leftNumber = false;
        bool rightNumber = false;
        const qlonglong l = left.at(i).toLongLong(&leftNumber);
        const qlonglong r = right.at(i).toLongLong(&rightNumber);
        if (!leftNumber || !rightNumber)
            return -2;
        if (l != r)
            return l < r ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

QString CLoginDialog::fileVersion()
{
    // The program's four-part version, as the version resource of the program file reads.
    QStringList parts = QString::fromLatin1(kReaderVersion).split('.');
    while (parts.size() < 4)
        parts.append("0");
    return parts.mid(0, 4).join('.');
}
