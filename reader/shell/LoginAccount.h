#pragma once

// What the pages of the login dialog share: the remembered users of the user file, the institutions and
// the one chosen, and the state of the login under way. No widgets: the pages read and change it.

#include "reader/data/UserInfo.h"
#include "reader/shell/LibraryInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One remembered user as the dialog uses it.
struct LoginUser
{
    QString password;
    int autoLogin = 0;
    int remember = 0;
    int last = 0;
    int ccode = 0;
    QString borrowmode;
    QString token;
    QString username;
};

// How far the login got and whose it is.
struct LoginState
{
    QByteArray accessToken;
    bool online = false;
    bool busy = false;
    // Logins of a shared user: the public shelf, WeChat, an outside login page, the federation.
    bool ipUser = false;
    bool weChatUser = false;
    bool externalUser = false;
    bool carsiUser = false;
    // The WeChat account of a scan not yet bound: an account login binds it.
    QString weChatOpenId;
    // A switch of account asked for by the main window: no automatic login, no refusal shown.
    bool switching = false;
    bool mainWindowShown = false;

    bool isSharedUser() const { return ipUser || weChatUser || externalUser || carsiUser; }
    void forgetUser();
};

class LoginAccount
{
public:
    LoginState login;

    // Institutions.
    const QList<LibraryInfo> &institutions() const { return m_institutions; }
    void setInstitutions(const QList<LibraryInfo> &institutions) { m_institutions = institutions; }
    void prependInstitution(const LibraryInfo &institution) { m_institutions.prepend(institution); }
    const LibraryInfo &currentInstitution() const { return m_currentInstitution; }
    // False, choosing nothing, for an index outside the list.
    bool chooseInstitution(int index);

    // Remembered users.
    void loadUserFile(const QString &fileName);
    const LoginUser &lastUser() const { return m_lastUser; }
    // The user of a group marked last becomes the last user; false when none is.
    bool takeLastUserOf(int group);
    // Lists the users of the chosen institution's login type, up to the first one that logs in by itself
    // (unless switching); the index of the remembered last user of the institution, or -1.
    int listUsers();
    const QList<LoginUser> &users() const { return m_users; }
    const QStringList &userNames() const { return m_userNames; }
    // The listed user of that name; null when there is none.
    const LoginUser *listedUser(const QString &name) const;
    // A user of group 0 by name; an empty record when there is none.
    LoginUser sharedUser(const QString &name) const;
    // An account typed into the login page becomes the last user of the chosen institution.
    void storeAccountUser(const QString &account, const QString &password, bool remember, bool autoLogin);
    // After a login: the token and the borrow mode go to the user who logged in (the shared user of its
    // kind, or the typed account), who becomes the last user.
    void saveLoginUser(const QVariantMap &borrowMode, const QString &typedAccount);
    // After the login of a start parameter: the token and the borrow mode go to the user the parameter
    // names (one of the chosen institution's users, added when new), who becomes the last user, so that
    // a start without the service finds that user's books.
    void saveStartUser(const QVariantMap &borrowMode, const QString &name);
    // A session that ended is kept nowhere: the users that hold its token lose it; false when the user
    // file could not be written.
    bool forgetToken(const QByteArray &token);

    static LoginUser loginUserOf(const QDomNamedNodeMap &user);

private:
    void saveUserFile();
    QDomNamedNodeMap specialUser(const QString &name);

    QList<LibraryInfo> m_institutions;
    LibraryInfo m_currentInstitution;
    UserInfo m_userInfo;
    LoginUser m_lastUser;
    QStringList m_userNames;
    QList<LoginUser> m_users;
};
