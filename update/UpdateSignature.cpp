#include "update/UpdateSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace
{

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

namespace UpdateSignature
{

bool verify(const QByteArray &publicKeyPem, const QByteArray &text, const QByteArray &signature, QString *error)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), static_cast<int>(publicKeyPem.size())));
    std::unique_ptr<EVP_PKEY, KeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
    {
        *error = QStringLiteral("升级公钥无法读取");
        return false;
    }
    if (signature.isEmpty())
    {
        *error = QStringLiteral("升级说明没有签名");
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    EVP_PKEY_CTX *keyContext = nullptr;
    const int type = EVP_PKEY_get_base_id(key.get());
    bool ready = false;
    if (type == EVP_PKEY_ED25519)
        ready = EVP_DigestVerifyInit(context.get(), &keyContext, nullptr, nullptr, key.get()) == 1;
    else if (type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS)
        ready = EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha256(), nullptr, key.get()) == 1 &&
                EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
                EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_AUTO) == 1;
    if (!ready)
    {
        *error = QStringLiteral("升级公钥的类型不受支持（只接受 Ed25519 或 RSA）");
        return false;
    }
    const bool valid = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                        static_cast<size_t>(signature.size()),
                                        reinterpret_cast<const unsigned char *>(text.constData()),
                                        static_cast<size_t>(text.size())) == 1;
    if (!valid)
        *error = QStringLiteral("升级说明的签名无效");
    return valid;
}

} // namespace UpdateSignature
