/*
 * Issues signed session tokens and reads the user id back out of them. Both directions compute the
 * same HMAC over the encoded header and payload, so a token is accepted only under the key it was
 * issued with. Nothing is stored between the two calls.
 */
#include "service/SessionTokens.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QList>
#include <QMessageAuthenticationCode>

namespace
{

// This alphabet has no dot, so the dots separate the three parts unambiguously. Without padding
// the 32 signature bytes take 43 characters.
constexpr QByteArray::Base64Options kUrlSafe = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray Signature(const QByteArray &signedPart, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256).toBase64(kUrlSafe);
}

} // namespace

namespace SessionTokens
{

QByteArray Issue(const QJsonObject &user, const QByteArray &key)
{
    QJsonObject identity;
    // A field the user lacks becomes an empty string, so all five are present in each payload.
    for (const char *name : {"cusid", "nm", "uid", "uruid", "tel"})
        identity.insert(name, user.value(name).toString());
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kUrlSafe);
    const QByteArray payload = QJsonDocument(identity).toJson(QJsonDocument::Compact).toBase64(kUrlSafe);
    const QByteArray signedPart = header + "." + payload;
    return signedPart + "." + Signature(signedPart, key);
}

QString UserIdOf(const QByteArray &token, const QByteArray &key)
{
    const QList<QByteArray> parts = token.trimmed().split('.');
    if (parts.size() != 3)
        return {};
    // The signature is checked over the text as received; encoding the JSON anew could give
    // different bytes.
    const QByteArray signedPart = parts[0] + "." + parts[1];
    const QByteArray expected = Signature(signedPart, key);
    // Compared in full whatever the first difference, so the comparison's time tells nothing.
    if (expected.size() != parts[2].size())
        return {};
    unsigned char difference = 0;
    for (int i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ parts[2][i]);
    if (difference != 0)
        return {};
    // The payload is parsed only once its signature has matched. Text that is no JSON object gives
    // an empty object and thus an empty user id.
    const QJsonObject identity =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    return identity.value("uruid").toString();
}

} // namespace SessionTokens
