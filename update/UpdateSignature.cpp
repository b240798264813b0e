/*
 * Turns the result of the platform's signature check into a bool and a message for the user.
 */
#include "update/UpdateSignature.h"

#include "Platform/SignatureCheck.h"

namespace UpdateSignature
{

// Writes error only on failure, so it must not be null; on success its old content stays. A result
// without a case of its own also ends as false, with no message.
bool verify(const QByteArray &publicKeyPem, const QByteArray &text, const QByteArray &signature, QString *error)
{
    switch (platform::VerifySignature(publicKeyPem.toStdString(), text.toStdString(), signature.toStdString()))
    {
    case platform::SignatureResult::Valid:
        return true;
    case platform::SignatureResult::UnreadableKey:
        *error = QStringLiteral("升级公钥无法读取");
        break;
    case platform::SignatureResult::MissingSignature:
        *error = QStringLiteral("升级说明没有签名");
        break;
    case platform::SignatureResult::UnsupportedKey:
        *error = QStringLiteral("升级公钥的类型不受支持（只接受 Ed25519 或 RSA）");
        break;
    case platform::SignatureResult::Invalid:
        *error = QStringLiteral("升级说明的签名无效");
        break;
    }
    return false;
}

} // namespace UpdateSignature
