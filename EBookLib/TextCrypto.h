#pragma once

// Text ciphers offered to outside callers: RSA on small decimal keys, each text byte encrypted on its
// own, and AES-128-CBC with Base64 output. The key and cipher texts are exchanged with other programs,
// so their forms are fixed:
//
// Key text: "5", the exponent's digit count as two decimal digits, the exponent's digits (most
// significant first), one filler character (the exponent's units digit again), then the modulus's
// digits (most significant first) up to the end. A key pair is the public key, ";", the private key.
//
// RSA cipher text: one group per plain byte: "0" when the byte is negative as a signed char, else "1";
// the digit count k of the encrypted value as two decimal digits; the k digits, least significant
// first. Groups follow each other without separators.
//
// AES cipher text: Base64 (see Base64.h) of the CBC cipher bytes of the plain text padded to the next
// multiple of 16 with bytes that each hold the pad length (1 to 16).

#include <array>
#include <cstddef>
#include <optional>
#include <string>

class RsaTextCipher
{
public:
    RsaTextCipher() = default;
    RsaTextCipher(std::string publicKey, std::string privateKey);
    virtual ~RsaTextCipher() = default;

    // Makes a new key pair from the system's random source: p of 10 digits ending in 1, q of up to 11
    // digits ending in 3, e of 5 digits coprime with (p-1)(q-1). False only when the random source or
    // the big-number library fails.
    bool GenerateKeyPair();

    // Encrypts with the public key text. Null when the key text is not of the form above.
    std::optional<std::string> EncryptText(const std::string &plainText) const;
    // Decrypts with the private key text; a wrong key gives a wrong text. Null when the key text or
    // the cipher text is not of the form above.
    std::optional<std::string> DecryptText(const std::string &cipherText) const;

    const std::string &GetPublicKey() const { return m_publicKey; }
    const std::string &GetPrivateKey() const { return m_privateKey; }

private:
    std::string m_publicKey;
    std::string m_privateKey;
};

class AesTextCipher
{
public:
    // The initialisation vector of every AES text cipher, both directions. Changing it makes every
    // cipher text made before unreadable.
    static constexpr std::array<unsigned char, 16> kInitialisationVector = {'F', 'o', 'l', 'v', 'e', 'x', 'T', 'e',
                                                                            'x', 't', 'C', 'i', 'p', 'h', 'e', 'r'};

    // The AES-128 key is the first 16 bytes of the key text; a shorter text is padded with zero bytes.
    explicit AesTextCipher(std::string key);
    virtual ~AesTextCipher() = default;

    // Base64 text of the cipher bytes; null only when the cipher library fails.
    std::optional<std::string> Encrypt(const std::string &plainText) const;
    // The plain text, whole (TAB, CR and LF included), with the padding removed by its count; a wrong
    // key gives a wrong text. Null when the decoded cipher is empty or not a multiple of 16 bytes.
    std::optional<std::string> Decrypt(const std::string &cipherText) const;

private:
    std::array<unsigned char, 16> m_key{};
};

// The key-less pair: AES-192-CBC under the module key of the setting below, with a fresh random
// initialisation vector per text. The cipher text is Base64 of the cipher bytes followed by the key's
// last 8 bytes and the initialisation vector.
//
// The key comes from the environment variable FOLVEX_TEXT_CIPHER_KEY (48 hexadecimal digits), read
// once per process; without it the built-in default kDefaultModuleKeyHex is used. Null when the
// setting is malformed or the cipher fails (decryption also when the text is too short).
inline constexpr const char *kModuleKeyVariable = "FOLVEX_TEXT_CIPHER_KEY";
inline constexpr const char *kDefaultModuleKeyHex = "6a3f1c9e52b807d4e1a96c3b0f7d2855c4e093ab1d6f7240";
std::optional<std::string> EncryptWithModuleKey(const std::string &plainText);
std::optional<std::string> DecryptWithModuleKey(const std::string &cipherText);
