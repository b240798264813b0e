/*
 * Keeps the session token, the identity read from it and the login information, and derives the
 * service address, guest state and book folder from them. The login side calls setLoginInfo,
 * switchAccount and logOut; each changes the members first and then announces, so a listener that
 * asks back sees the new state. Token and login information arrive separately, so a listener can
 * be told of one before the other has changed.
 */
#include "reader/shell/AccountController.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/data/Json.h"
#include "reader/shell/BookFiles.h"
#include "reader/shell/WebLinks.h"

#include <QList>

// Until login information arrives, the base is the one serviceBaseFor gives for an account without
// an older interface.
AccountController::AccountController(QObject *parent)
    : QObject(parent), m_serviceBase(ReaderSettings::current().webSiteUrl() + "/ebookapisso")
{
}

LoginInfo AccountController::loginInfoFrom(const QVariantMap &value)
{
    // A missing key becomes an empty text, 0 or false. A missing "type" or "usertype" is therefore
    // 0, which does not count as a guest.
    LoginInfo info;
    info.mode = value.value("mode").toString();
    info.oldInterfaceUrl = value.value("oldinterfaceurl").toString();
    info.type = value.value("type").toInt();
    info.userType = value.value("usertype").toInt();
    info.institutionId = value.value("pinstruid").toString();
    info.pdaEnabled = value.value("pdaEnable").toBool();
    info.pcWebUrl = value.value("pcweburl").toString();
    const QVariantMap coin = value.value("coin").toMap();
    info.coinEnabled = coin.value("coinEnable").toBool();
    info.coinSum = coin.value("sum").toLongLong();
    info.coinsUsed = coin.value("used").toLongLong();
    return info;
}

std::optional<QString> AccountController::phone() const
{
    // No value means a guest; a signed-in user whose token has no number gives an empty text
    // instead.
    if (isGuest())
        return std::nullopt;
    return m_identity.telephone;
}

QString AccountController::bookFolder(const QString &bookId) const
{
    // The token, not the user id, decides whose folder is used: after logOut the user is still
    // named, but books go to the "public" folder.
    return ::bookFolder(DataFolder::current().root(), userId(), !m_token.isEmpty(), bookId);
}

ReadingController::Account AccountController::account() const
{
    ReadingController::Account reading;
    reading.token = m_token;
    reading.online = isOnline();
    reading.guest = isGuest();
    reading.userId = m_identity.userId;
    reading.userName = m_identity.userName;
    reading.institutionId = m_loginInfo.institutionId;
    return reading;
}

QString AccountController::serviceBaseFor(const LoginInfo &info, const QString &webSiteUrl)
{
    if (info.oldInterfaceUrl.isEmpty())
        return webSiteUrl + "/ebookapisso";
    // apiBase appends "/api", so one closing slash is dropped: "base/" becomes "base" and then
    // "base/api", not "base//api".
    QString base = info.oldInterfaceUrl;
    if (base.endsWith('/'))
        base.chop(1);
    return base;
}

bool AccountController::identityOf(const QByteArray &token, Identity &identity)
{
    const QList<QByteArray> parts = token.split('.');
    // Returns before identity is touched, which is how switchAccount keeps the previous user for a
    // token that does not have three parts.
    if (parts.size() != 3)
        return false;
    const QVariantMap claims = parseJsonBytes(decodeBase64Url(parts.at(1))).toMap();
    identity.customerId = claims.value("cusid").toString();
    identity.userName = claims.value("nm").toString();
    // The login name "uid" stands in when the token has no display name.
    if (identity.userName.isEmpty())
        identity.userName = claims.value("uid").toString();
    identity.userId = claims.value("uruid").toString();
    identity.telephone = claims.value("tel").toString();
    return true;
}

QString AccountController::webPageLink(const QString &path, bool withBook, const QString &bookId) const
{
    const QString base = weblinks::linkBase(m_loginInfo.pcWebUrl, ReaderSettings::current().webSiteUrl());
    return weblinks::webLink(base, path, withBook, bookId, m_identity.customerId, QString::fromUtf8(m_token));
}

void AccountController::setLoginInfo(const QVariantMap &value)
{
    m_loginInfo = loginInfoFrom(value);
    m_serviceBase = serviceBaseFor(m_loginInfo, ReaderSettings::current().webSiteUrl());
    announce();
}

void AccountController::switchAccount(const QByteArray &token, bool reload)
{
    m_token = token;
    if (token.isEmpty())
    {
        m_identity.customerId.clear();
        m_identity.userName.clear();
        m_identity.userId.clear();
    }
    else
    {
        identityOf(token, m_identity);
    }
    announce();
    emit signal_switched(reload);
}

void AccountController::logOut()
{
    // Copied before the token is cleared, because signal_loggedOut must name the session that
    // ended.
    const QByteArray ended = m_token;
    m_token.clear();
    m_loginInfo.mode.clear();
    m_loginInfo.oldInterfaceUrl.clear();
    m_loginInfo.institutionId.clear();
    m_loginInfo.pcWebUrl.clear();
    // With -1 in both fields isGuest is false, so a guest who logs out is not announced as a guest
    // again.
    m_loginInfo.userType = -1;
    m_loginInfo.type = -1;
    announce();
    // Without a session there is nothing to end, so only signal_account goes out.
    if (!ended.isEmpty())
        emit signal_loggedOut(ended);
}

void AccountController::announce()
{
    emit signal_account(m_token, m_identity.userId, isGuest());
}
