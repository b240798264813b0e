/*
 * Answers the account calls by name, among them the logins, verification codes, registration and
 * password change, and builds the page that sends a browser back after an outside login. The state
 * lives in m_store: VerificationCode files a code under "#codes", CodeMatches checks it when a
 * registration or password reset presents it, and StoreAccountChange keeps the new password. A
 * successful login hands out a token that SessionTokens makes with the store's key.
 */
#include "service/AnswerShapes.h"
#include "service/ServiceAnswers.h"
#include "service/SessionTokens.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

using namespace AnswerShapes;

namespace
{

// The reader's application id, which its code requests are signed with.
const QString kReaderAppId = QStringLiteral("5f3a9c0e7b2d14a");

// The digest is the hex SHA-256 of the salt followed by the password, the same form
// StoreAccountChange writes, so both have to change together.
bool PasswordMatches(const QJsonObject &user, const QString &password)
{
    const QByteArray salted = user.value("salt").toString().toUtf8() + password.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex();
    const QByteArray stored = user.value("passwordSha256").toString().toLatin1();
    // An account with no stored digest matches no password. Equal sizes also keep the loop below
    // inside both arrays.
    if (stored.isEmpty() || digest.size() != stored.size())
        return false;
    // Differences are gathered over the whole digest instead of stopping at the first one, so the
    // loop's length does not depend on how much of it matched.
    unsigned char difference = 0;
    for (int i = 0; i < digest.size(); ++i)
        difference |= static_cast<unsigned char>(digest[i] ^ stored[i]);
    return difference == 0;
}

} // namespace

QJsonObject ServiceAnswers::AccountApi(const QString &name, const ServiceRequest &request)
{
    const QJsonObject library = m_store.Library();
    if (name == "customer")
        return Account(0, "success",
                       QJsonArray{QJsonObject{{"lists", QJsonObject{{"dolist", library.value("institutions")}}}}});
    if (name == "applogin")
    {
        const auto user = m_store.UserByAccount(request.Value("uid"));
        // The missing account is tested first, as the later tests read through user. The refusals
        // share one empty message, so the answer does not say which test failed.
        if (!user || user->value("guest").toBool() || !PasswordMatches(*user, request.Value("pwd")) ||
            user->value("ccode").toInt() != request.Value("ccode").toInt())
            return Account(-1, "");
        return Account(0, "success", QJsonArray{QJsonObject{{"jwt", QString::fromLatin1(SessionTokens::Issue(*user, m_store.TokenKey()))}}});
    }
    if (name == "appiplogin")
    {
        const auto guest = m_store.Guest();
        if (!guest)
            return Account(-1, "本机不在图书馆的IP范围内");
        return Account(0, "success", QJsonArray{QJsonObject{{"jwt", QString::fromLatin1(SessionTokens::Issue(*guest, m_store.TokenKey()))}}});
    }
    if (name == "appyzmmsg" || name == "emailyzmmsg")
        return VerificationCode(name == "emailyzmmsg", request);
    if (name == "getpwdvalidate" || name == "appregister")
    {
        const QString uid = request.Value("uid");
        if (!CodeMatches(uid, request.Value("sid"), request.Value("yzmCode")))
            return Account(-1, "校验验证码超时");
        if (name == "appregister")
        {
            // Has to come before the change is stored, which would replace an entry already kept
            // under this uid.
            if (m_store.UserByAccount(uid))
                return Account(-1, "该手机号已注册");
            if (!StoreAccountChange("registered", uid, request.Value("pwd")))
                return Account(-1, kChangeNotSaved);
            return Account(0, "注册成功", QJsonArray{QJsonObject{{"uid", uid}}});
        }
        const auto user = m_store.UserByAccount(uid);
        // An unknown account still gets an answer of the same shape: uid 1380 becomes "r-1380".
        // The saveuser call files a new password under such a uruid, not under the uid.
        const QString uruid = user ? user->value("uruid").toString() : "r-" + uid;
        return Account(0, "success", QJsonArray{QJsonObject{{"uruid", uruid}}});
    }
    if (name == "saveuser")
    {
        if (request.Value("uruid").isEmpty() || request.Value("pwd").isEmpty())
            return Account(-1, "参数错误");
        if (!StoreAccountChange("passwords", request.Value("uruid"), request.Value("pwd")))
            return Account(-1, kChangeNotSaved);
        return Account(0, "success", QJsonArray{QJsonObject{{"uruid", request.Value("uruid")}}});
    }
    if (name == "appwechatlogin")
    {
        // The stand-in binds every WeChat registration to its first reader account.
        const auto user = m_store.UserByAccount(m_store.Library().value("users").toArray().first().toObject().value("uid").toString());
        if (request.Value("openid").isEmpty() || !user)
            return Account(-1, "微信登录失败");
        return Account(0, "success",
                       QJsonArray{QJsonObject{{"jwt", QString::fromLatin1(SessionTokens::Issue(*user, m_store.TokenKey()))}}});
    }
    return {};
}

QJsonObject ServiceAnswers::VerificationCode(bool email, const ServiceRequest &request)
{
    const QString uid = request.Value(email ? "email" : "tel");
    if (uid.isEmpty())
        return Account(-1, "参数错误");
    if (!email)
    {
        // The sign key proves the request comes from the reader: MD5 of the number and the application id.
        const QByteArray expected =
            QCryptographicHash::hash((uid + kReaderAppId).toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
        // The expected key is upper-case hex and the comparison is exact, so a lower-case key is
        // refused.
        if (request.Value("signkey").toLatin1() != expected)
            return Account(-1, "签名错误");
    }
    const QString sid = QString::number(QRandomGenerator::global()->generate64(), 16);
    // bounded(900000) gives 0 to 899999, so the code runs from 100000 to 999999 and has six digits
    // with no leading zero.
    const QString code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
    if (!m_store.ChangeUserState("#codes", [&](QJsonObject &state) {
            state.insert(sid, QJsonObject{{"uid", uid}, {"code", code}});
        }))
        return Account(-1, kChangeNotSaved);
    return Account(0, "success", QJsonArray{QJsonObject{{"sid", sid}, {"code", code}}});
}

bool ServiceAnswers::CodeMatches(const QString &uid, const QString &sid, const QString &code) const
{
    // An unknown sid yields an empty object whose code reads as ""; the test for an empty code
    // keeps that from counting as a match.
    const QJsonObject issued = m_store.UserState("#codes").value(sid).toObject();
    return !sid.isEmpty() && !code.isEmpty() && issued.value("uid").toString() == uid &&
           issued.value("code").toString() == code;
}

bool ServiceAnswers::StoreAccountChange(const QString &kind, const QString &key, const QString &password)
{
    // A fresh salt for each change makes equal passwords give different digests. An earlier entry
    // under the same key is replaced.
    const QByteArray salt = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray digest = QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_store.ChangeUserState("#" + kind, [&](QJsonObject &state) {
        state.insert(key, QJsonObject{{"salt", QString::fromLatin1(salt)}, {"passwordSha256", QString::fromLatin1(digest)}});
    });
}

QByteArray ServiceAnswers::LoginPage(const QString &path, const QByteArray &query) const
{
    // Stand-ins of the pages outside the platform: the WeChat QR page reports a scan of an unbound
    // account (bringing back the state the reader gave), the federation portal a successful login of
    // the first reader.
    QString target;
    if (path == "/connect/qrconnect")
    {
        // The state is decoded here and encoded again below, so that characters such as & stay
        // inside the value: state=a%26b is read as a&b and sent on as a%26b.
        const QString state = QUrlQuery(QString::fromLatin1(query)).queryItemValue("state", QUrl::FullyDecoded);
        target = "/opacWechat/auth/wechatLogin?type=1&openid=oWX42&name=%E8%AF%BB%E8%80%85&state=" +
                 QString::fromLatin1(QUrl::toPercentEncoding(state));
    }
    else
    {
        const QJsonArray users = m_store.Library().value("users").toArray();
        const auto user = m_store.UserByAccount(users.first().toObject().value("uid").toString());
        if (!user)
            return {};
        target = "/uniauth/outLogin/done?token=" + QString::fromLatin1(SessionTokens::Issue(*user, m_store.TokenKey()));
    }
    // The target can contain percent codes such as %80, which a further chained arg() would read
    // as place markers, so it has to be the last value filled in.
    return QStringLiteral("<html><head><meta charset='utf-8'></head><body><p>登录中…</p>"
                          "<script>setTimeout(function(){location.href='%1';},50);</script></body></html>")
        .arg(target)
        .toUtf8();
}
