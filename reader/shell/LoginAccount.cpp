/*
 * Keeps the users remembered in the user file in step with the login under way. Users are grouped
 * by login type, with the shared users in group 0, and the chosen institution's loginType picks
 * the group to search. The save methods change attributes in m_userInfo first and then write the
 * file through saveUserFile, while m_lastUser, m_users and m_userNames are copies that do not
 * follow later changes in m_userInfo. An institution has to be chosen before users are listed or
 * stored, or the default group 0 is used.
 */
#include "reader/shell/LoginAccount.h"

#include "reader/data/Json.h"

namespace
{

// The order must match the kinds array in saveLoginUser, which uses the same index for both.
const char *const kSharedUsers[] = {"IPUSER", "WXUSER", "TRDUSER", "CARSIUSER"};

} // namespace

void LoginState::forgetUser()
{
    // Just the token and the four user flags are reset; online, busy, switching and an unbound
    // weChatOpenId survive.
    accessToken.clear();
    ipUser = weChatUser = externalUser = carsiUser = false;
}

bool LoginAccount::chooseInstitution(int index)
{
    if (index < 0 || index >= m_institutions.size())
        return false;
    // This is a copy, so replacing or prepending institutions later does not change the choice.
    m_currentInstitution = m_institutions.at(index);
    return true;
}

LoginUser LoginAccount::loginUserOf(const QDomNamedNodeMap &user)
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

void LoginAccount::loadUserFile(const QString &fileName)
{
    m_userInfo.setFileName(fileName);
    m_userInfo.loadEncrypted();
    m_userInfo.useDecrypted();
    m_userInfo.load();
}

void LoginAccount::saveUserFile()
{
    m_userInfo.save();
    m_userInfo.saveEncrypted(m_userInfo.xmlText());
}

bool LoginAccount::takeLastUserOf(int group)
{
    QList<QDomNamedNodeMap> users;
    m_userInfo.usersOfType(group, users);
    for (const QDomNamedNodeMap &user : users)
    {
        const LoginUser record = loginUserOf(user);
        // The first marked user wins; when none is marked, m_lastUser keeps its former value.
        if (record.last == 0)
            continue;
        m_lastUser = record;
        return true;
    }
    return false;
}

// Both lists are rebuilt together, so a position in m_userNames is also the position in m_users.
// If users 0 and 2 both match, the result is 2, the later one. If user 0 also logs in
// automatically and no switch is under way, the loop stops there: the result is 0 and the later
// users are not listed.
int LoginAccount::listUsers()
{
    m_userNames.clear();
    m_users.clear();
    int remembered = -1;
    QList<QDomNamedNodeMap> users;
    m_userInfo.usersOfType(m_currentInstitution.loginType, users);
    for (const QDomNamedNodeMap &user : users)
    {
        const LoginUser record = loginUserOf(user);
        m_userNames.append(record.username);
        m_users.append(record);
        if (record.ccode == m_currentInstitution.customerCode && record.remember != 0 && record.last != 0)
        {
            remembered = m_users.size() - 1;
            if (record.autoLogin != 0 && !login.switching)
                break;
        }
    }
    return remembered;
}

// The pointer leads into m_users and is good only until the next listUsers. Of two users with the
// same name, the first is found.
const LoginUser *LoginAccount::listedUser(const QString &name) const
{
    const int index = m_userNames.indexOf(name);
    if (index < 0 || index >= m_users.size())
        return nullptr;
    return &m_users.at(index);
}

LoginUser LoginAccount::sharedUser(const QString &name) const
{
    const QDomNamedNodeMap user = m_userInfo.findUser(0, "username", name);
    return user.count() > 0 ? loginUserOf(user) : LoginUser();
}

void LoginAccount::storeAccountUser(const QString &account, const QString &password, bool remember, bool autoLogin)
{
    // The old mark has to go before the new one is set, because takeLastUserOf settles for the
    // first marked user.
    m_userInfo.clearLast();
    const int group = m_currentInstitution.loginType;
    const QString ccode = QString::number(m_currentInstitution.customerCode);
    const QDomNamedNodeMap user = m_userInfo.findUser(group, "username", account);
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

bool LoginAccount::forgetToken(const QByteArray &token)
{
    if (login.accessToken == token)
        login.accessToken.clear();
    if (m_lastUser.token == QString::fromUtf8(token))
        m_lastUser.token.clear();
    // Without this stop, an empty token would match users whose token is already empty and cause a
    // needless write.
    if (token.isEmpty())
        return true;
    bool changed = false;
    for (const UserInfo::Group &group : m_userInfo.groups())
    {
        for (const QDomNamedNodeMap &user : group.second)
        {
            if (attributeValue(user, "token") != QString::fromUtf8(token))
                continue;
            m_userInfo.setAttribute(user, "token", QString());
            changed = true;
        }
    }
    if (!changed)
        return true;
    // These are the steps of saveUserFile, repeated because the result of the encrypted write is
    // needed here; 0 means success.
    m_userInfo.save();
    return m_userInfo.saveEncrypted(m_userInfo.xmlText()) == 0;
}

QDomNamedNodeMap LoginAccount::specialUser(const QString &name)
{
    const QDomNamedNodeMap user = m_userInfo.findUser(0, "username", name);
    if (user.count() > 0)
        return user;
    return m_userInfo.saveUser(0, name, QString(), false, false, QString());
}

void LoginAccount::saveLoginUser(const QVariantMap &borrowMode, const QString &typedAccount)
{
    QDomNamedNodeMap user;
    const bool kinds[] = {login.ipUser, login.weChatUser, login.externalUser, login.carsiUser};
    // The first flag that is set decides the shared user; the loop ends once a user is found or
    // created.
    for (int i = 0; i < 4 && user.count() == 0; ++i)
    {
        if (kinds[i])
            user = specialUser(QString::fromLatin1(kSharedUsers[i]));
    }
    if (user.count() == 0 && !login.isSharedUser())
        user = m_userInfo.findUser(m_currentInstitution.loginType, "username", typedAccount);
    if (user.count() > 0)
    {
        m_userInfo.setAttribute(user, "token", QString::fromUtf8(login.accessToken));
        m_userInfo.setAttribute(user, "borrowmode", QString::fromUtf8(serializeJson(borrowMode)));
        m_userInfo.setAttribute(user, "last", "1");
        saveUserFile();
    }
    // When no user matched, the record is empty and replaces a last user that had a name.
    const LoginUser record = user.count() > 0 ? loginUserOf(user) : LoginUser();
    if (record.username != m_lastUser.username)
        m_lastUser = record;
}

void LoginAccount::saveStartUser(const QVariantMap &borrowMode, const QString &name)
{
    const int group = m_currentInstitution.loginType;
    m_userInfo.clearLast();
    QDomNamedNodeMap user = m_userInfo.findUser(group, "username", name);
    if (user.count() == 0)
    {
        // A start parameter can log in before the institutions have arrived; the code is then left
        // empty instead of storing the default 0.
        const QString ccode = m_institutions.isEmpty() ? QString() : QString::number(m_currentInstitution.customerCode);
        user = m_userInfo.saveUser(group, name, QString(), false, false, ccode);
    }
    m_userInfo.setAttribute(user, "token", QString::fromUtf8(login.accessToken));
    m_userInfo.setAttribute(user, "borrowmode", QString::fromUtf8(serializeJson(borrowMode)));
    m_userInfo.setAttribute(user, "last", "1");
    saveUserFile();
    // The record is read after the attributes are set, so it carries the new token and borrow
    // mode.
    m_lastUser = loginUserOf(user);
}
