/*
 * Checks a parsed answer in a fixed order and stops at the first failure, with its text in reason.
 * The signature comes last, once each signed field is known to be well formed and each file to
 * have a hash. Without a configured public key, hashes are optional and the signature is not
 * looked at.
 */
#include "update/UpdateCheck.h"

#include "update/SafeRelativePath.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"

#include <QRegularExpression>

namespace UpdateCheck
{

bool beforeDownload(const UpdateInfo &info, const UpdateSettings &settings, QString *reason)
{
    static const QRegularExpression sha256Pattern("^[0-9a-f]{64}$");
    // A field the signed text cannot carry could move a line from one field into another unseen.
    if (!info.unsignableField.isEmpty())
    {
        *reason = QStringLiteral("升级说明的字段 %1 含有不允许的内容").arg(info.unsignableField);
        return false;
    }
    for (const UpdateFileEntry &entry : info.files)
    {
        if (!SafeRelativePath::isSafe(entry.fileName))
        {
            *reason = QStringLiteral("升级说明中的文件名不安全：%1").arg(entry.fileName);
            return false;
        }
        if (entry.fileSize < 0)
        {
            *reason = QStringLiteral("升级说明中的文件大小无效：%1").arg(entry.fileName);
            return false;
        }
        if (!entry.sha256.isEmpty() && !sha256Pattern.match(QString::fromLatin1(entry.sha256)).hasMatch())
        {
            *reason = QStringLiteral("升级说明中的校验值无效：%1").arg(entry.fileName);
            return false;
        }
        // The signature covers the hash and not the file itself, so with an empty hash it would
        // vouch for name and size but not for the content.
        if (settings.hasPublicKey() && entry.sha256.isEmpty())
        {
            *reason = QStringLiteral("升级说明缺少文件的校验值：%1").arg(entry.fileName);
            return false;
        }
    }
    if (settings.hasPublicKey() &&
        !UpdateSignature::verify(settings.publicKey(), info.signedText, info.signature, reason))
        return false;
    return true;
}

} // namespace UpdateCheck
