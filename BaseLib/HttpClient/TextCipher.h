#pragma once

// The cipher of the user values kept enciphered in the registry: RC4 keyed with the MD5 digest of a
// password whose bytes are shifted by a per-stream value, behind a small header that says how the
// stream was made (shift, no-password mode, hex form). Texts, memory blocks and files pass through the
// framework's data providers and receivers in blocks of 1000 bytes.
//
// The built-in default password is shared with every peer that reads these values, so this is
// obfuscation, not strong encryption.

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/Base.h"

class CDataProvider;
class CDataReceiver;

// The password used when the caller gives none; settable, the built-in one by default.
void SetDefaultCipherPassword(const std::string &password);
std::string GetDefaultCipherPassword();

class CCipherHeader : public CBase
{
public:
    static constexpr unsigned char kNoPasswordMode = 0x10;

    CCipherHeader() = default;
    CCipherHeader(std::int32_t hex, const std::string &password);
    CCipherHeader(std::int32_t hex, unsigned char mode);
    ~CCipherHeader() override = default;

    // Prepares enciphering: a fresh shift, the header bytes and the shifted password. 0 or -1.
    std::int32_t Build();
    // Reads a header from the provider and prepares deciphering. 0 or -1 with the error text.
    std::int32_t Read(CDataProvider *provider);

    const unsigned char *GetHeaderBytes() const { return m_header.data(); }
    std::int32_t GetHeaderLength() const { return m_hex != 0 ? 11 : 6; }
    const unsigned char *GetPassword() const { return m_password.data(); }
    std::int32_t GetPasswordLength() const { return static_cast<std::int32_t>(m_password.size()); }
    std::int32_t IsHex() const { return m_hex; }
    std::int32_t GetDataLength() const { return m_dataLength; }
    unsigned char GetShift() const { return m_shift; }

private:
    void ChooseAndShiftPassword();

    std::vector<unsigned char> m_password;
    bool m_hasOwnPassword = false;
    std::int32_t m_hex = 1;
    unsigned char m_shift = 1;
    unsigned char m_version = 3;
    std::int32_t m_dataLength = -1;
    std::vector<unsigned char> m_header;
    unsigned char m_mode = 0;
};

class CTextEncryptor : public CBase
{
public:
    std::int32_t Encrypt(CDataProvider *provider, CDataReceiver *receiver, const std::string &password,
                         std::int32_t hex);
    std::int32_t EncryptDefault(CDataProvider *provider, CDataReceiver *receiver, unsigned char mode,
                                std::int32_t hex);
    std::int32_t EncryptWithHeader(CDataProvider *provider, CDataReceiver *receiver, CCipherHeader &header);
};

class CTextDecryptor : public CBase
{
public:
    std::int32_t Decrypt(CDataProvider *provider, CDataReceiver *receiver, const std::string &password,
                         std::int32_t hex);
    std::int32_t DecryptDefault(CDataProvider *provider, CDataReceiver *receiver, unsigned char mode,
                                std::int32_t hex);
    std::int32_t DecryptWithHeader(CDataProvider *provider, CDataReceiver *receiver, CCipherHeader &header);
};

// Whole texts in place; the text changes only on success. 0 or -1.
class CTextCipher
{
public:
    static std::int32_t Encrypt(std::string &text, unsigned char mode, std::int32_t hex);
    static std::int32_t Decrypt(std::string &text, unsigned char mode, std::int32_t hex);
    static std::int32_t EncryptWithPassword(std::string &text, const std::string &password, std::int32_t hex);
    static std::int32_t DecryptWithPassword(std::string &text, const std::string &password, std::int32_t hex);
};

// Without a header; failures leave their text in the last error text. 0 or -1. The byte limit caps the
// deciphered bytes (-1 for none).
std::int32_t EncryptDataWithKey(CDataProvider *provider, CDataReceiver *receiver, const unsigned char *password,
                                std::int32_t passwordLength, std::int32_t hex);
std::int32_t DecryptDataWithKey(CDataProvider *provider, CDataReceiver *receiver, const unsigned char *password,
                                std::int32_t passwordLength, std::int32_t hex, std::int32_t byteLimit);
