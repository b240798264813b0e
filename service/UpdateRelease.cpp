/*
 * Describes a release folder as a JSON answer, signed when a key is named, and sends that answer
 * or one of the listed files. Nothing is cached: Answer parses release.json and hashes the files
 * again on each call, so a change on disk shows in the next answer. Callers ask Serves first,
 * because Deliver takes any path other than the answer's to start with the file prefix and cuts
 * that many characters off.
 */
#include "service/UpdateRelease.h"

#include "service/FileDelivery.h"
#include "service/RequestBody.h"
#include "update/UpdateAnswer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace
{

const QString kAnswerPath = "/client/config.json";
const QString kFilePrefix = "/client/Orlisk/";

// A missing, unreadable or malformed file gives an empty object. Answer turns that into an error,
// while Deliver then finds no listed names and replies 404.
QJsonObject ReadRelease(const QString &folder)
{
    QFile file(folder + "/release.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Feeds the file to the hash through the device instead of loading it whole. An empty result means
// it could not be opened; a file of zero bytes still gives 64 hex digits, so the two cases stay
// apart. size is written only when the file opens.
QByteArray FileSha256(const QString &path, qint64 *size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    *size = file.size();
    return hash.result().toHex();
}

// Returns the raw signature, or an empty array when any step fails, such as a PEM text that holds
// no private key.
QByteArray Sign(const QByteArray &privateKeyPem, const QByteArray &text)
{
    // The BIO reads privateKeyPem in place without copying it, so the array has to outlive the
    // BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(privateKeyPem.constData(), static_cast<int>(privateKeyPem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context)
        return {};
    EVP_PKEY_CTX *keyContext = nullptr;
    // Ed25519 does its own hashing and OpenSSL wants a null digest for it; other keys are paired
    // with SHA-256.
    const bool ed25519 = EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519;
    if (EVP_DigestSignInit(context.get(), &keyContext, ed25519 ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
        return {};
    // RSA signatures use PSS with a salt as long as the digest, 32 bytes for SHA-256, and the
    // verifying side must expect the same. A key that is neither Ed25519 nor RSA fails here.
    if (!ed25519 && (EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) != 1 ||
                     EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) != 1))
        return {};
    size_t length = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(text.constData());
    // With a null buffer this call only reports the largest length the signature can have; the
    // second call signs.
    if (EVP_DigestSign(context.get(), nullptr, &length, data, static_cast<size_t>(text.size())) != 1)
        return {};
    QByteArray signature(static_cast<int>(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, data,
                       static_cast<size_t>(text.size())) != 1)
        return {};
    // The second call stores the length really used, which may be below the reserved one.
    signature.truncate(static_cast<int>(length));
    return signature;
}

} // namespace

bool UpdateRelease::Exists() const
{
    return !m_folder.isEmpty() && QFileInfo::exists(m_folder + "/release.json");
}

// Checks only the prefix. Whether the release names the file is decided in Deliver, so an unknown
// name under the prefix is still claimed here and gets its 404 there.
bool UpdateRelease::Serves(const QString &path) const
{
    return Exists() && (path == kAnswerPath || path.startsWith(kFilePrefix));
}

QJsonObject UpdateRelease::Answer(QString *error) const
{
    const QJsonObject release = ReadRelease(m_folder);
    if (release.isEmpty())
    {
        *error = "update/release.json cannot be read";
        return {};
    }
    QJsonArray files;
    qint64 total = 0;
    for (const QJsonValue &name : release.value("files").toArray())
    {
        qint64 size = 0;
        // One file that cannot be opened fails the whole answer, so no partial file list goes out.
        const QByteArray sha256 = FileSha256(m_folder + "/files/" + name.toString(), &size);
        if (sha256.isEmpty())
        {
            *error = "update file missing: " + name.toString();
            return {};
        }
        total += size;
        files.append(QJsonObject{{"FileName", name.toString()},
                                 {"FileSize", static_cast<double>(size)},
                                 {"FileVersion", release.value("version")},
                                 {"FileDescription", ""},
                                 {"FileDate", release.value("date")},
                                 {"FileSha256", QString::fromLatin1(sha256)}});
    }
    QJsonObject answer{{"count", files.size()},
                       {"version", release.value("version")},
                       {"date", release.value("date")},
                       {"description", release.value("description")},
                       {"size", static_cast<double>(total)},
                       {"force", release.value("force").toBool()},
                       {"files", files}};
    const QString keyName = release.value("signingKey").toString();
    if (!keyName.isEmpty())
    {
        // Runs before the key is read: a field that cannot be part of the signed text ends the
        // answer with that field's name in the error.
        const QString unsignable = UpdateAnswer::unsignableField(answer);
        if (!unsignable.isEmpty())
        {
            *error = "the update answer's field " + unsignable + " cannot be signed";
            return {};
        }
        // fileName() drops any folder part, so "keys/a.pem" is looked up as "a.pem" directly in
        // the release folder.
        QFile key(m_folder + "/" + QFileInfo(keyName).fileName());
        const QByteArray signature =
            key.open(QIODevice::ReadOnly) ? Sign(key.readAll(), UpdateAnswer::signedText(answer)) : QByteArray();
        if (signature.isEmpty())
        {
            *error = "the update answer cannot be signed with " + keyName;
            return {};
        }
        // Inserted after signedText has run, so the signature is not part of the text it covers.
        // Without a signing key the field is absent.
        answer.insert("signature", QString::fromLatin1(signature.toBase64()));
    }
    return answer;
}

int UpdateRelease::Deliver(mg_connection *connection, const ServiceRequest &request,
                           std::atomic<qint64> &cutNextDownloadAfter)
{
    if (request.path == kAnswerPath)
    {
        QString error;
        const QJsonObject answer = Answer(&error);
        if (answer.isEmpty())
        {
            SendBytes(connection, 500, "text/plain", error.toUtf8());
            return 500;
        }
        SendBytes(connection, 200, "application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact));
        return 200;
    }
    // Only the files the release names are served.
    const QString name = request.path.mid(kFilePrefix.size());
    // The name has to equal a listed one exactly, so other files in the folder are answered with
    // 404.
    bool listed = false;
    for (const QJsonValue &file : ReadRelease(m_folder).value("files").toArray())
        listed = listed || file.toString() == name;
    if (!listed)
    {
        SendBytes(connection, 404, "text/plain", "not found");
        return 404;
    }
    // exchange takes the value and puts -1 back in one atomic step, so two downloads at once
    // cannot both get the same cut.
    return SendFile(connection, m_folder + "/files/" + name, "application/octet-stream", request.Header("Range"),
                    cutNextDownloadAfter.exchange(-1));
}
