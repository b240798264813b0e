/*
 * Checks signatures and computes SHA-256 digests with OpenSSL's EVP functions. VerifySignature
 * reads the key, picks the scheme from the key's type and checks the text in one call; the two
 * digest functions share Hex for their output. OpenSSL objects are held in unique_ptr with the
 * small deleters below, so early returns release them.
 */
#include "Platform/SignatureCheck.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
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

// Writes the high four bits of each byte first: 0x3f gives "3f".
std::string Hex(const unsigned char *bytes, unsigned length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i)
    {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}
} // namespace

namespace platform
{

// The key is examined before the signature, so an unreadable key is reported even when the
// signature is empty too.
SignatureResult VerifySignature(const std::string &publicKeyPem, const std::string &text, const std::string &signature)
{
    // The BIO reads straight from publicKeyPem without copying it, so the string must outlive the
    // BIO.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    std::unique_ptr<EVP_PKEY, KeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return SignatureResult::UnreadableKey;
    if (signature.empty())
        return SignatureResult::MissingSignature;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Set by EVP_DigestVerifyInit and owned by context, so it must not be freed here.
    EVP_PKEY_CTX *keyContext = nullptr;
    const int type = EVP_PKEY_get_base_id(key.get());
    bool ready = false;
    // Ed25519 does its own hashing, and OpenSSL requires a null digest for it. Plain RSA keys
    // default to PKCS#1 v1.5 padding, so PSS is set explicitly; the salt length is taken from the
    // signature.
    if (type == EVP_PKEY_ED25519)
        ready = EVP_DigestVerifyInit(context.get(), &keyContext, nullptr, nullptr, key.get()) == 1;
    else if (type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS)
        ready = EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha256(), nullptr, key.get()) == 1 &&
                EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
                EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_AUTO) == 1;
    if (!ready)
        return SignatureResult::UnsupportedKey;
    // The call gives 1 for a match, 0 for a mismatch and may give a negative number for an error,
    // so the comparison with 1 matters: both other outcomes count as Invalid.
    const bool valid =
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char *>(text.data()), text.size()) == 1;
    return valid ? SignatureResult::Valid : SignatureResult::Invalid;
}

std::string Sha256Hex(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return Hex(digest, length);
}

std::string FileSha256Hex(const std::string &path)
{
    // unique_ptr does not call fclose on a null pointer, so a failed fopen needs no extra care.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return {};
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    // Reading in pieces of 64 KiB keeps memory use the same for any file size.
    char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        if (EVP_DigestUpdate(context.get(), buffer, read) != 1)
            return {};
    // fread gives 0 at the end of the file and on an error alike. Without this test a broken read
    // would yield the digest of just the part read so far.
    if (std::ferror(file.get()))
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return Hex(digest, length);
}

} // namespace platform
