/*
 * Enciphers and deciphers streams with RC4 under an MD5 digest of a password, as raw bytes or as
 * hex digits. CTextCipher runs a string through RunOnText into an encryptor or decryptor, which
 * first lets CCipherHeader build or read the header and then passes the body to EncipherStream or
 * DecipherStream. The header must come first, because it settles the shift, the hex form and the
 * shifted password the body needs. The default password is shared by all threads under
 * g_passwordMutex.
 */
#include "BaseLib/HttpClient/TextCipher.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/DataReceiver.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/HttpClient/Rc4.h"
#include "Platform/Clock.h"
#include "Platform/HexDigit.h"

namespace
{
constexpr std::int32_t kBlock = 1000;

std::mutex g_passwordMutex;
std::string g_defaultPassword = "青松白鹤";

// The whole 16-byte MD5 digest is the RC4 key. RC4 keeps a running state, so both directions need
// a new stream that starts at the first byte.
bool MakeKeyStream(const unsigned char *password, std::size_t length, std::unique_ptr<Rc4> &stream)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    // An empty password may come with a null pointer; this byte gives the digest call a valid
    // address, and with length 0 it is not read. The key is then the digest of empty input.
    static const unsigned char kNothing = 0;
    if (EVP_Digest(length > 0 ? password : &kNothing, length, digest, &digestLength, EVP_md5(), nullptr) != 1 ||
        digestLength != 16)
        return false;
    stream = std::make_unique<Rc4>(digest, 16);
    return true;
}

void AppendHex(const unsigned char *bytes, std::size_t count, std::string &out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i)
    {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
}

// Pairs of hex digits into bytes; an odd count gives nothing, a non-hex digit fails.
bool DecodeHex(const unsigned char *digits, std::size_t count, unsigned char *bytes, std::size_t &decoded)
{
    // An odd count reports success with no bytes, so callers must look at decoded as well as at
    // the result.
    decoded = 0;
    if (count % 2 != 0)
        return true;
    for (std::size_t i = 0; i < count; i += 2)
    {
        const int high = platform::HexDigitValue(static_cast<char>(digits[i]));
        const int low = platform::HexDigitValue(static_cast<char>(digits[i + 1]));
        if (high < 0 || low < 0)
            return false;
        // The write position never passes the digits just read, so bytes and digits may be the
        // same buffer, as CCipherHeader::Read uses it.
        bytes[decoded++] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// Enciphers the whole provider into the receiver, then closes the receiver. error gets the failure text.
std::int32_t EncipherStream(CDataProvider *provider, CDataReceiver *receiver, const unsigned char *password,
                            std::size_t passwordLength, std::int32_t hex, const char *keyError, std::string &error)
{
    std::unique_ptr<Rc4> stream;
    if (!MakeKeyStream(password, passwordLength, stream))
    {
        error = keyError;
        return -1;
    }
    unsigned char buffer[kBlock];
    std::string hexText;
    while (provider->HasMoreData())
    {
        const std::int32_t got = provider->Read(buffer, kBlock);
        // On this and the other failures the receiver stays open and keeps the blocks already
        // written.
        if (got < 0)
        {
            error = provider->GetErrorMessage();
            return -1;
        }
        // RC4 works in place and keeps the length, so a full block gives 1000 bytes, or 2000
        // digits in hex.
        stream->Process(buffer, static_cast<std::size_t>(got));
        std::int32_t written;
        if (hex != 0)
        {
            hexText.clear();
            AppendHex(buffer, static_cast<std::size_t>(got), hexText);
            written = receiver->Write(hexText.data(), static_cast<std::int32_t>(hexText.size()));
        }
        else
            written = receiver->Write(buffer, got);
        if (written != 0)
        {
            error = receiver->GetErrorMessage();
            return -1;
        }
        // An empty read ends the loop even if the provider still claims to have data.
        if (got == 0)
            break;
    }
    receiver->Close();
    return 0;
}

// Deciphers at most `limit` bytes (-1: all) into the receiver, then closes the receiver.
std::int32_t DecipherStream(CDataProvider *provider, CDataReceiver *receiver, const unsigned char *password,
                            std::size_t passwordLength, std::int32_t hex, std::int32_t limit, std::string &error)
{
    std::unique_ptr<Rc4> stream;
    if (!MakeKeyStream(password, passwordLength, stream))
    {
        error = "Error 0 during CryptDeriveKey!";
        return -1;
    }
    unsigned char buffer[kBlock];
    unsigned char digits[2 * kBlock];
    std::int32_t remaining = limit;
    // A limit of 0 skips the loop and only closes the receiver. The value -1 is compared exactly,
    // so callers turn other negative limits into -1 first.
    while (provider->HasMoreData() && (remaining >= 1 || remaining == -1))
    {
        // Never asks for more than is still allowed, which leaves the provider at the byte after
        // the limit; the body is read from there once the header is done. A limit of 2500 is asked
        // for as 1000, 1000 and 500.
        const std::int32_t ask = remaining >= 1 && remaining < kBlock ? remaining : kBlock;
        std::size_t count = 0;
        if (hex != 0)
        {
            // Two digits make one byte, so 4 header bytes take 8 digits.
            const std::int32_t got = provider->Read(digits, 2 * ask);
            if (got < 0 || !DecodeHex(digits, static_cast<std::size_t>(got), buffer, count))
            {
                error = got < 0 ? provider->GetErrorMessage() : std::string("密文含有不是十六进制数字的字符");
                return -1;
            }
        }
        else
        {
            const std::int32_t got = provider->Read(buffer, ask);
            if (got < 0)
            {
                error = provider->GetErrorMessage();
                return -1;
            }
            count = static_cast<std::size_t>(got);
        }
        if (count == 0 && !provider->HasMoreData())
            break;
        // A length announced in the stream never lets more out than it said.
        if (remaining != -1 && count > static_cast<std::size_t>(remaining))
            count = static_cast<std::size_t>(remaining);
        stream->Process(buffer, count);
        if (remaining != -1)
            remaining -= static_cast<std::int32_t>(count);
        if (receiver->Write(buffer, static_cast<std::int32_t>(count)) != 0)
        {
            error = receiver->GetErrorMessage();
            return -1;
        }
    }
    // Input that ends before the limit still gives 0, so a caller that needs an exact count must
    // check what arrived.
    receiver->Close();
    return 0;
}

// Gives 1 to 15, which fits the low four bits of the first header byte. At 250 ms into the second
// the shift is 250 % 16 = 10; at 32 ms it would be 0 and becomes 1, so that password and version
// are always changed.
unsigned char CurrentShift()
{
    const auto sinceEpoch = platform::Now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    const auto shift = static_cast<unsigned char>(milliseconds % 16);
    return shift == 0 ? 1 : shift;
}

// The text is replaced only on success; after a failure it still holds the input.
std::int32_t RunOnText(std::string &text, const std::function<std::int32_t(CDataProvider *, CDataReceiver *)> &run)
{
    CStringDataProvider provider;
    provider.SetText(text);
    provider.Reset();
    CStringDataReceiver receiver;
    receiver.Open();
    const std::int32_t result = run(&provider, &receiver);
    if (result == 0)
        text = receiver.GetText();
    return result;
}
} // namespace

// Applies to headers built or read from now on. Text enciphered under an earlier default needs
// that default set again to be read.
void SetDefaultCipherPassword(const std::string &password)
{
    std::lock_guard lock(g_passwordMutex);
    g_defaultPassword = password;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// one.
std::string GetDefaultCipherPassword()
{
    std::lock_guard lock(g_passwordMutex);
    return g_defaultPassword;
}

// An empty password counts as none given, and the header then falls back on the default password.
CCipherHeader::CCipherHeader(std::int32_t hex, const std::string &password)
    : m_password(password.begin(), password.end()), m_hasOwnPassword(!password.empty()), m_hex(hex)
{
}

CCipherHeader::CCipherHeader(std::int32_t hex, unsigned char mode) : m_hex(hex), m_mode(mode)
{
}

// Needs m_shift and, without an own password, m_mode to be set already. An own password wins over
// the mode.
void CCipherHeader::ChooseAndShiftPassword()
{
    if (!m_hasOwnPassword)
    {
        m_password.clear();
        if (m_mode & kNoPasswordMode)
            m_mode = kNoPasswordMode;
        else
        {
            const std::string fallback = GetDefaultCipherPassword();
            m_password.assign(fallback.begin(), fallback.end());
        }
    }
    // The shift is added in place and wraps at 256: with shift 3, 0x61 becomes 0x64 and 0xFE
    // becomes 0x01. An own password is not restored, so such a header object can be built or read
    // just once.
    for (unsigned char &byte : m_password)
        byte = static_cast<unsigned char>(byte + m_shift);
}

// Lays out the first byte, the shifted version and the enciphered length: 1 + 1 + 4 = 6 bytes, or
// 1 + 2 + 8 = 11 in hex.
std::int32_t CCipherHeader::Build()
{
    m_shift = CurrentShift();
    // The low four bits carry the shift, 0x40 is always set and 0x20 marks hex. Shift 10 in hex
    // with mode 0 gives 0x0A | 0x40 | 0x20 = 0x6A, the letter "j", so the first byte needs no hex
    // digits of its own.
    unsigned char first = static_cast<unsigned char>(m_shift | 0x40);
    if (m_hex != 0)
        first |= 0x20;
    first |= m_mode;
    m_header.assign(1, first);
    // Read subtracts the same shift. A version 2 with shift 10 is stored as 12, in hex "0c".
    const unsigned char version = static_cast<unsigned char>(m_version + m_shift);
    if (m_hex != 0)
    {
        std::string digits;
        AppendHex(&version, 1, digits);
        m_header.insert(m_header.end(), digits.begin(), digits.end());
    }
    else
        m_header.push_back(version);
    ChooseAndShiftPassword();
    const std::int32_t length = m_dataLength;
    unsigned char lengthBytes[4];
    // Lowest byte first on any machine: 1000 is stored as E8 03 00 00. The value is m_dataLength
    // as it stands, since the header is written before the body is read.
    for (int i = 0; i < 4; ++i)
        lengthBytes[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(length) >> (8 * i));
    CMemoryDataProvider provider;
    provider.SetData(lengthBytes, 4);
    provider.Reset();
    CMemoryDataReceiver receiver;
    receiver.Open();
    if (EncryptDataWithKey(&provider, &receiver, m_password.data(), GetPasswordLength(), m_hex) != 0)
    {
        // The free functions have no object to hold an error, so their text is fetched here and
        // kept in the header.
        std::string text;
        TakeLastErrorText(text);
        SetErrorMessage(text);
        return -1;
    }
    m_header.insert(m_header.end(), receiver.GetBytes().begin(), receiver.GetBytes().end());
    return 0;
}

// Takes the fields in the order Build wrote them and leaves the provider at the first byte of the
// body.
std::int32_t CCipherHeader::Read(CDataProvider *provider)
{
    unsigned char first = 0;
    if (provider->Read(&first, 1) != 1)
    {
        SetErrorMessage(provider->GetErrorMessage().empty() ? "密文不完整" : provider->GetErrorMessage());
        return -1;
    }
    // What the stream says replaces the hex form and mode given to the constructor, so a decryptor
    // follows the form the text was written in.
    m_shift = first & 0x0F;
    m_hex = (first & 0x20) != 0 ? 1 : 0;
    m_mode = first & kNoPasswordMode;
    unsigned char versionBytes[2] = {};
    const std::int32_t versionLength = m_hex != 0 ? 2 : 1;
    if (provider->Read(versionBytes, versionLength) != versionLength)
    {
        SetErrorMessage(provider->GetErrorMessage().empty() ? "密文不完整" : provider->GetErrorMessage());
        return -1;
    }
    std::size_t decoded = 1;
    if (m_hex != 0 && !DecodeHex(versionBytes, 2, versionBytes, decoded))
    {
        SetErrorMessage("密文含有不是十六进制数字的字符");
        return -1;
    }
    m_version = static_cast<unsigned char>(versionBytes[0] - m_shift);
    // Must wait until the first byte is read, as both the shift and the mode come from there.
    ChooseAndShiftPassword();
    CMemoryDataReceiver receiver;
    receiver.Open();
    if (DecryptDataWithKey(provider, &receiver, m_password.data(), GetPasswordLength(), m_hex, 4) != 0)
    {
        std::string text;
        TakeLastErrorText(text);
        SetErrorMessage(text);
        return -1;
    }
    // DecryptDataWithKey also succeeds on input that ends early, so the count is checked before
    // the four bytes are used.
    if (receiver.GetBytes().size() != 4)
    {
        SetErrorMessage("密文不完整");
        return -1;
    }
    std::uint32_t length = 0;
    // Widened to unsigned before the shift, as a high byte moved by 24 bits would not fit a signed
    // int.
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(receiver.GetBytes()[static_cast<std::size_t>(i)]) << (8 * i);
    m_dataLength = static_cast<std::int32_t>(length);
    return 0;
}

std::int32_t CTextEncryptor::Encrypt(CDataProvider *provider, CDataReceiver *receiver, const std::string &password,
                                     std::int32_t hex)
{
    CCipherHeader header(hex, password);
    return EncryptWithHeader(provider, receiver, header);
}

std::int32_t CTextEncryptor::EncryptDefault(CDataProvider *provider, CDataReceiver *receiver, unsigned char mode,
                                            std::int32_t hex)
{
    CCipherHeader header(hex, mode);
    return EncryptWithHeader(provider, receiver, header);
}

// Build has to run before GetPassword, which then gives the shifted bytes. The body starts a new
// key stream instead of going on from the length field; DecryptWithHeader does the same, so the
// two must change together.
std::int32_t CTextEncryptor::EncryptWithHeader(CDataProvider *provider, CDataReceiver *receiver,
                                               CCipherHeader &header)
{
    if (header.Build() != 0)
    {
        SetErrorMessage(header.GetErrorMessage());
        return -1;
    }
    if (receiver->Write(header.GetHeaderBytes(), header.GetHeaderLength()) != 0)
    {
        SetErrorMessage(receiver->GetErrorMessage());
        return -1;
    }
    std::string error;
    if (EncipherStream(provider, receiver, header.GetPassword(), static_cast<std::size_t>(header.GetPasswordLength()),
                       header.IsHex(), "声称会话密钥错误", error) != 0)
    {
        SetErrorMessage(error);
        return -1;
    }
    return 0;
}

std::int32_t CTextDecryptor::Decrypt(CDataProvider *provider, CDataReceiver *receiver, const std::string &password,
                                     std::int32_t hex)
{
    CCipherHeader header(hex, password);
    return DecryptWithHeader(provider, receiver, header);
}

std::int32_t CTextDecryptor::DecryptDefault(CDataProvider *provider, CDataReceiver *receiver, unsigned char mode,
                                            std::int32_t hex)
{
    CCipherHeader header(hex, mode);
    return DecryptWithHeader(provider, receiver, header);
}

std::int32_t CTextDecryptor::DecryptWithHeader(CDataProvider *provider, CDataReceiver *receiver,
                                               CCipherHeader &header)
{
    if (header.Read(provider) != 0)
    {
        SetErrorMessage(header.GetErrorMessage());
        return -1;
    }
    // A length of 0 means an empty body. The receiver is closed here because DecipherStream, which
    // otherwise does it, is not called.
    if (header.GetDataLength() == 0)
    {
        receiver->Close();
        return 0;
    }
    // Any negative length means "up to the end of the stream".
    const std::int32_t limit = header.GetDataLength() < 0 ? -1 : header.GetDataLength();
    std::string error;
    if (DecipherStream(provider, receiver, header.GetPassword(), static_cast<std::size_t>(header.GetPasswordLength()),
                       header.IsHex(), limit, error) != 0)
    {
        SetErrorMessage(error);
        return -1;
    }
    return 0;
}

// The engine lives only inside the callback, so callers get the result code and, on success, the
// new text.
std::int32_t CTextCipher::Encrypt(std::string &text, unsigned char mode, std::int32_t hex)
{
    return RunOnText(text, [&](CDataProvider *provider, CDataReceiver *receiver) {
        CTextEncryptor engine;
        return engine.EncryptDefault(provider, receiver, mode, hex);
    });
}

std::int32_t CTextCipher::Decrypt(std::string &text, unsigned char mode, std::int32_t hex)
{
    return RunOnText(text, [&](CDataProvider *provider, CDataReceiver *receiver) {
        CTextDecryptor engine;
        return engine.DecryptDefault(provider, receiver, mode, hex);
    });
}

std::int32_t CTextCipher::EncryptWithPassword(std::string &text, const std::string &password, std::int32_t hex)
{
    return RunOnText(text, [&](CDataProvider *provider, CDataReceiver *receiver) {
        CTextEncryptor engine;
        return engine.Encrypt(provider, receiver, password, hex);
    });
}

std::int32_t CTextCipher::DecryptWithPassword(std::string &text, const std::string &password, std::int32_t hex)
{
    return RunOnText(text, [&](CDataProvider *provider, CDataReceiver *receiver) {
        CTextDecryptor engine;
        return engine.Decrypt(provider, receiver, password, hex);
    });
}

// Writes no header, so the reader must know the password and the hex form by itself. CCipherHeader
// uses this for its length field. A negative password length counts as 0.
std::int32_t EncryptDataWithKey(CDataProvider *provider, CDataReceiver *receiver, const unsigned char *password,
                                std::int32_t passwordLength, std::int32_t hex)
{
    std::string error;
    if (EncipherStream(provider, receiver, password, passwordLength > 0 ? static_cast<std::size_t>(passwordLength) : 0,
                       hex, "生成会话密钥错误", error) != 0)
    {
        SetLastErrorText(error);
        return -1;
    }
    return 0;
}

// The limit counts deciphered bytes, not hex digits; any negative limit means all.
std::int32_t DecryptDataWithKey(CDataProvider *provider, CDataReceiver *receiver, const unsigned char *password,
                                std::int32_t passwordLength, std::int32_t hex, std::int32_t byteLimit)
{
    std::string error;
    if (DecipherStream(provider, receiver, password, passwordLength > 0 ? static_cast<std::size_t>(passwordLength) : 0,
                       hex, byteLimit < 0 ? -1 : byteLimit, error) != 0)
    {
        SetLastErrorText(error);
        return -1;
    }
    return 0;
}
