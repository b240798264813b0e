/*
 * Turns texts into Base64 of AES-CBC bytes and back, under the key held by an AesTextCipher or the
 * process-wide one from ModuleKey. Both directions meet in RunCbc, which takes whole blocks only:
 * encryption runs Pad, RunCbc and Base64Encode, and decryption runs Base64Decode, a length check,
 * RunCbc and Unpad. The key-less pair also appends a trailer, from which its decryption takes the
 * vector back. Failures travel up as an empty optional.
 */
#include "EBookLib/Base64.h"
#include "EBookLib/TextCrypto.h"
#include "Platform/HexDigit.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr size_t kBlock = 16;

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// CBC over whole blocks; the callers pad and unpad themselves.
std::optional<std::vector<unsigned char>> RunCbc(const EVP_CIPHER *cipher, const unsigned char *key,
                                                 const unsigned char *iv, const unsigned char *input, size_t length,
                                                 bool encrypt)
{
    // The cipher library takes lengths as int, so a longer input is refused before the cast below
    // could change its value.
    if (length % kBlock != 0 || length > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return std::nullopt;
    // An update call may write up to one block more than its input, hence the spare block; the
    // resize below cuts the vector to what was really written.
    std::vector<unsigned char> output(length + kBlock);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1)
        return std::nullopt;
    output.resize(static_cast<size_t>(written + finalWritten));
    return output;
}

// Pads to the next multiple of 16 with bytes holding the pad length: a whole block when the text
// already fills its last one.
std::vector<unsigned char> Pad(const std::string &plainText)
{
    // A text of 5 bytes gives (0 + 1) * 16 = 16, so 11 bytes of value 11 follow it; one of 16
    // bytes gives 32, with 16 bytes of value 16. An empty text still yields a full block.
    const size_t padded = (plainText.size() / kBlock + 1) * kBlock;
    std::vector<unsigned char> bytes(padded, static_cast<unsigned char>(padded - plainText.size()));
    std::memcpy(bytes.data(), plainText.data(), plainText.size());
    return bytes;
}

// Removes the padding by its count. Bytes that cannot be padding (a wrong key) are left as they are.
std::string Unpad(const std::vector<unsigned char> &bytes)
{
    size_t length = bytes.size();
    if (length > 0)
    {
        const unsigned char count = bytes.back();
        // With 16 bytes ending in 11, 5 remain. A last byte of 0 or 200 is no possible count, and
        // the whole block is returned.
        if (count >= 1 && count <= kBlock && count <= length)
            length -= count;
    }
    return std::string(reinterpret_cast<const char *>(bytes.data()), length);
}

// The module key of the key-less functions, read once per process.
const std::optional<std::array<unsigned char, 24>> &ModuleKey()
{
    // The static is initialised once, even with several threads calling, so later changes of the
    // environment have no effect. A malformed setting is remembered as null in the same way.
    static const std::optional<std::array<unsigned char, 24>> key =
        []() -> std::optional<std::array<unsigned char, 24>> {
        const char *setting = std::getenv(kModuleKeyVariable);
        // An empty setting counts as unset and selects the default; a malformed one does not fall
        // back to it but fails.
        const std::string hex = setting && *setting ? setting : kDefaultModuleKeyHex;
        if (hex.size() != 48)
            return std::nullopt;
        std::array<unsigned char, 24> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            const int high = platform::HexDigitValue(hex[2 * i]);
            const int low = platform::HexDigitValue(hex[2 * i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Two digits make one byte, the high one first: "3f" gives 3 * 16 + 15 = 63.
            bytes[i] = static_cast<unsigned char>(high * 16 + low);
        }
        return bytes;
    }();
    return key;
}

} // namespace

AesTextCipher::AesTextCipher(std::string key)
{
    // Copies no more than either side holds; for a shorter text the zeros from the member's
    // initialiser stay in the remaining places.
    std::memcpy(m_key.data(), key.data(), std::min(key.size(), m_key.size()));
}

std::optional<std::string> AesTextCipher::Encrypt(const std::string &plainText) const
{
    const std::vector<unsigned char> padded = Pad(plainText);
    const auto cipher =
        RunCbc(EVP_aes_128_cbc(), m_key.data(), kInitialisationVector.data(), padded.data(), padded.size(), true);
    if (!cipher)
        return std::nullopt;
    return Base64Encode(cipher->data(), cipher->size());
}

std::optional<std::string> AesTextCipher::Decrypt(const std::string &cipherText) const
{
    const std::string bytes = Base64Decode(cipherText.data(), cipherText.size());
    // Encryption yields at least one block even for an empty text, so an empty decode cannot be a
    // cipher text.
    if (bytes.empty() || bytes.size() % kBlock != 0)
        return std::nullopt;
    const auto plain = RunCbc(EVP_aes_128_cbc(), m_key.data(), kInitialisationVector.data(),
                              reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), false);
    if (!plain)
        return std::nullopt;
    return Unpad(*plain);
}

std::optional<std::string> EncryptWithModuleKey(const std::string &plainText)
{
    const auto &key = ModuleKey();
    if (!key)
        return std::nullopt;
    std::array<unsigned char, kBlock> iv{};
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1)
        return std::nullopt;
    const std::vector<unsigned char> padded = Pad(plainText);
    auto cipher = RunCbc(EVP_aes_192_cbc(), key->data(), iv.data(), padded.data(), padded.size(), true);
    if (!cipher)
        return std::nullopt;
    // The order matters, because decryption counts back from the end: cipher bytes, 8 key bytes,
    // 16 vector bytes. A 5-byte text gives 16 + 8 + 16 = 40 bytes before Base64.
    cipher->insert(cipher->end(), key->begin() + 16, key->end());
    cipher->insert(cipher->end(), iv.begin(), iv.end());
    return Base64Encode(cipher->data(), cipher->size());
}

std::optional<std::string> DecryptWithModuleKey(const std::string &cipherText)
{
    const auto &key = ModuleKey();
    if (!key)
        return std::nullopt;
    const std::string bytes = Base64Decode(cipherText.data(), cipherText.size());
    constexpr size_t kTrailer = 8 + kBlock;
    // At least one cipher block must precede the 24-byte trailer, so fewer than 40 bytes are
    // refused. This also keeps the subtraction below from wrapping.
    if (bytes.size() < kTrailer + kBlock)
        return std::nullopt;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t cipherLength = bytes.size() - kTrailer;
    // The vector starts 8 bytes after the cipher part, behind the key bytes. RunCbc refuses a
    // cipher part that is not whole blocks.
    const auto plain = RunCbc(EVP_aes_192_cbc(), key->data(), data + cipherLength + 8, data, cipherLength, false);
    if (!plain)
        return std::nullopt;
    return Unpad(*plain);
}
