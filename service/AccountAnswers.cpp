#include "service/AnswerShapes.h"
#include "service/ServiceAnswers.h"
#include "service/SessionTokens.h"

#include <QCryptographicHash>
#include <QJsonArray>

using namespace AnswerShapes;

namespace
{

bool PasswordMatches(const QJsonObject &user, const QString &password)
{
    const QByteArray salted = user.value("salt").toString().toUtf8() + password.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex();
    const QByteArray stored = user.value("passwordSha256").toString().toLatin1();
    if (stored.isEmpty() || digest.size() != stored.size())
        return false;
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
    if (name == "appwechatlogin" || name == "appregister" || name == "saveuser" || name == "appyzmmsg" ||
        name == "emailyzmmsg" || name == "getpwdvalidate")
        return Account(-1, "此服务不提供该功能");
    return {};
}
