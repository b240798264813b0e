/*
 * Computes MD5 digests of a string or a file as 32 uppercase hex digits. On failure both functions
 * leave the caller's hex untouched, so a caller that clears it first can tell failure by its being
 * empty.
 */
#include "BaseLib/HttpClient/Md5Hex.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include "Platform/PlatformFile.h"

namespace
{
struct DigestContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// Two digits per byte keep leading zeros: 10 becomes "0A". The third char of pair holds the
// terminator.
std::string ToUpperHex(const unsigned char *digest, unsigned length)
{
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i)
    {
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}
} // namespace

void MD5HexString(const std::string &text, std::string &hex)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) == 1)
        hex = ToUpperHex(digest, length);
}

void MD5FileHexString(const std::string &path, std::string &hex)
{
    int error = 0;
    platform::File file = platform::File::Open(platform::FilePath::Ansi(path), platform::File::Access::Read, error);
    if (!file.IsOpen())
        return;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return;
    unsigned char block[4096];
    for (;;)
    {
        std::size_t got = 0;
        // A read error drops the partial digest.
        if (!file.Read(block, sizeof block, got))
            return;
        if (got > 0)
            EVP_DigestUpdate(context.get(), block, got);
        // A short block marks the end. A file of exactly 8192 bytes takes a third read that gets
        // 0, and an empty file yields the digest of no bytes.
        if (got < sizeof block)
            break;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) == 1)
        hex = ToUpperHex(digest, length);
}
