#pragma once

// The account the reader works for: the session token and who it names, what the service said about the
// account at login, the service address that follows from it, and whether the service can be reached
// (as the login side finds). It knows nothing of windows; whoever shows the account or keeps work per
// user listens to its signals, and the window's parts see it as their AccountView.

#include "reader/shell/LoginInfo.h"
#include "reader/shell/WindowRoles.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class AccountController : public QObject, public AccountView
{
    Q_OBJECT

public:
    // Who a session token names.
    struct Identity
    {
        QString customerId;
        QString userName;
        QString userId;
        QString telephone;
    };

    explicit AccountController(QObject *parent = nullptr);

    static LoginInfo loginInfoFrom(const QVariantMap &value);
    // The service base of an account: the older interface the service names, else the web site's.
    static QString serviceBaseFor(const LoginInfo &info, const QString &webSiteUrl);
    // The identity carried in the token's middle part; false when the token carries none.
    static bool identityOf(const QByteArray &token, Identity &identity);
    static bool isGuest(const LoginInfo &info) { return info.userType == 3 && info.type == 3; }

    QByteArray token() const override { return m_token; }
    const Identity &identity() const { return m_identity; }
    QString userId() const override { return m_identity.userId; }
    const QString &userName() const { return m_identity.userName; }
    const LoginInfo &loginInfo() const { return m_loginInfo; }
    const QString &serviceBase() const { return m_serviceBase; }
    bool isGuest() const override { return isGuest(m_loginInfo); }
    bool isBorrowMode() const override { return m_loginInfo.mode == "borrow"; }
    QString institutionId() const override { return m_loginInfo.institutionId; }
    std::optional<QString> phone() const override;
    QString apiBase() const override { return m_serviceBase + "/api"; }
    QString bookFolder(const QString &bookId) const override;
    ReadingController::Account account() const override;
    // Online as the probe finds; offline without one.
    void setOnlineProbe(std::function<bool()> probe) { m_onlineProbe = std::move(probe); }
    bool isOnline() const override { return m_onlineProbe && m_onlineProbe(); }
    // A page of the platform's web site for this account: on the institution's web address when the login
    // named one; with a book, the book's page, else the user's own.
    QString webPageLink(const QString &path, bool withBook, const QString &bookId) const;

public slots:
    void setLoginInfo(const QVariantMap &value);
    // A new session token; an empty one leaves no user. A token that names nobody keeps the user. Reload:
    // the login side asks for the user's books to be shown afresh.
    void switchAccount(const QByteArray &token, bool reload = false);
    // The session ends for a new login: the token and the login information go, the user stays named
    // until the next login says otherwise.
    void logOut();

signals:
    // The account changed (guests included).
    void signal_account(QByteArray token, QString userId, bool guest);
    // The token was switched (after signal_account).
    void signal_switched(bool reload);
    // The session of that token ended for a new login.
    void signal_loggedOut(QByteArray token);

private:
    void announce();

    QByteArray m_token;
    Identity m_identity;
    LoginInfo m_loginInfo;
    QString m_serviceBase;
    std::function<bool()> m_onlineProbe;
};
