/*
 * Checks RC4 key streams, MD5 texts and the text cipher built on a password and a shift taken from
 * the clock's milliseconds. CTextCipher works on a string in place, while CTextEncryptor and
 * CTextDecryptor move bytes from a provider to a receiver. Because the shift changes the output,
 * tests that expect exact bytes or compare two results pin the clock first. The default password
 * is shared state, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "BaseLib/Core/DataProvider.h"
#include "BaseLib/Core/MemoryDataReceiver.h"
#include "BaseLib/HttpClient/Md5Hex.h"
#include "BaseLib/HttpClient/Rc4.h"
#include "BaseLib/HttpClient/TextCipher.h"
#include "Platform/Clock.h"
#include "tests/support/IsolatedEnvironment.h"

namespace
{
// Writes two lower-case digits per byte, high half first. The MD5 functions answer in upper case,
// so their results are compared directly and not through this helper.
std::string Hex(const unsigned char *bytes, std::size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// Pins the clock so that the millisecond field, and so the stream's shift, is known.
class PinnedClock
{
public:
    explicit PinnedClock(int millisecond)
    {
        // The base time is a whole number of seconds, so the millisecond part of the clock is
        // exactly the argument, as long as that is below 1000.
        platform::SetClockSource([millisecond] {
            return platform::TimePoint(std::chrono::seconds(1700000000) + std::chrono::milliseconds(millisecond));
        });
    }
    // Runs even when a failed ASSERT leaves the test early, so the pinned time does not carry over
    // into later tests.
    ~PinnedClock() { platform::SetClockSource({}); }
};

TEST(TextCipherTest, Rc4KeyStreamsOfKnownKeys)
{
    struct Case
    {
        std::vector<unsigned char> key;
        std::size_t offset;
        const char *stream;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {{1, 2, 3, 4, 5}, 16, "6982944f18fc82d589c403a47a0d0919"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const Case &c : cases)
    {
        Rc4 rc4(c.key.data(), c.key.size());
        // RC4 combines the data with its key stream by exclusive or, so zeros come out as the
        // stream itself. To look at offset 4096 the 4096 bytes before it must be processed too, as
        // the state advances with each byte.
        std::vector<unsigned char> zeros(c.offset + 16, 0);
        rc4.Process(zeros.data(), zeros.size());
        EXPECT_EQ(Hex(zeros.data() + c.offset, 16), c.stream) << c.offset;
    }
}

TEST(TextCipherTest, Md5OfTextAndFile)
{
    std::string hex;
    MD5HexString("abc", hex);
    EXPECT_EQ(hex, "900150983CD24FB0D6963F7D28E17F72");
    MD5HexString("", hex);
    EXPECT_EQ(hex, "D41D8CD98F00B204E9800998ECF8427E");

    testsupport::IsolatedEnvironment environment;
    const std::string path = (environment.Root() / "digest.bin").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is hashed.
    std::ofstream(path, std::ios::binary) << std::string(5000, 'x');
    std::string fromFile;
    MD5FileHexString(path, fromFile);
    MD5HexString(std::string(5000, 'x'), hex);
    EXPECT_EQ(fromFile, hex);
    std::string untouched = "same";
    MD5FileHexString(path + ".missing", untouched);
    EXPECT_EQ(untouched, "same");
}

TEST(TextCipherTest, GoldenHexTextWithKnownShift)
{
    PinnedClock clock(5);
    std::string text = "abc";
    ASSERT_EQ(CTextCipher::Encrypt(text, 0, 1), 0);
    // The code of the first character is 0x65, whose low four bits are the shift 5. The text has
    // 11 characters for the header and two for each plain byte: 11 + 2 * 3 = 17.
    EXPECT_EQ(text, "e0845d3a8c4db4e34");
    ASSERT_EQ(CTextCipher::Decrypt(text, 0, 1), 0);
    EXPECT_EQ(text, "abc");
}

TEST(TextCipherTest, GoldenRawStreamWithKnownShift)
{
    PinnedClock clock(21); // 21 % 16 = 5
    const std::string plain = "中文";
    CStringDataProvider provider;
    provider.SetText(plain);
    provider.Reset();
    CMemoryDataReceiver receiver;
    receiver.Open();
    CTextEncryptor encryptor;
    // The last argument 0 asks for raw bytes instead of hex digits. The first byte is then 0x45
    // and not 0x65, with the same shift in its low bits. Ten bytes come out: 6 of header and 4 for
    // the two characters, which take two bytes each in this source's encoding.
    ASSERT_EQ(encryptor.EncryptDefault(&provider, &receiver, 0, 0), 0);
    EXPECT_EQ(Hex(receiver.GetBuffer(), static_cast<std::size_t>(receiver.GetByteCount())), "450845d3a8c46cfc99ff");
}

TEST(TextCipherTest, EmptyTextGivesElevenCharacters)
{
    PinnedClock clock(0); // a zero shift becomes 1
    std::string text;
    ASSERT_EQ(CTextCipher::Encrypt(text, 0, 1), 0);
    // One plain character followed by five header bytes as hex digits: 1 + 2 * 5 = 11.
    ASSERT_EQ(text.size(), 11u);
    EXPECT_EQ(text[0], 0x61);
    EXPECT_EQ(text.substr(1, 2), "04");
    ASSERT_EQ(CTextCipher::Decrypt(text, 0, 1), 0);
    EXPECT_EQ(text, "");
}

TEST(TextCipherTest, RoundTripsOfTextsPasswordsAndModes)
{
    // A short text, one with two-byte characters, and a long one that ends in a two-byte
    // character.
    const std::string texts[] = {"user-01", "张三 部门", std::string(2500, 'q') + "尾"};
    for (int millisecond : {1, 7, 15})
    {
        PinnedClock clock(millisecond);
        for (const std::string &original : texts)
        {
            {
                std::string text = original;
                ASSERT_EQ(CTextCipher::Encrypt(text, 0, 1), 0);
                EXPECT_NE(text, original);
                ASSERT_EQ(CTextCipher::Decrypt(text, 0, 0), 0); // the header decides the form
                EXPECT_EQ(text, original);

                text = original;
                ASSERT_EQ(CTextCipher::Encrypt(text, CCipherHeader::kNoPasswordMode, 1), 0);
                // Bit 0x10 of the first character marks the no-password mode. That is how Decrypt,
                // called with mode 0 below, still finds the right key.
                EXPECT_EQ(text[0] & 0x10, 0x10);
                ASSERT_EQ(CTextCipher::Decrypt(text, 0, 1), 0); // the header selects the no-password key
                EXPECT_EQ(text, original);

                text = original;
                ASSERT_EQ(CTextCipher::EncryptWithPassword(text, "秘密", 1), 0);
                // Copied before decryption, which overwrites the text in place.
                std::string wrong = text;
                ASSERT_EQ(CTextCipher::DecryptWithPassword(text, "秘密", 1), 0);
                EXPECT_EQ(text, original);
                // The return code is left unchecked on purpose of the comparison below: what
                // counts is that the wrong password does not bring back the original.
                CTextCipher::DecryptWithPassword(wrong, "other", 1);
                EXPECT_NE(wrong, original);
            }
        }
    }
}

TEST(TextCipherTest, BinaryRoundTripThroughTheEngines)
{
    std::vector<unsigned char> bytes(3001);
    // The cast keeps the low eight bits. Since 7 is odd, 256 steps in a row give every byte value
    // once, zero included, so the data cannot be handled as a terminated string.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    CMemoryDataProvider provider;
    provider.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    provider.Reset();
    CMemoryDataReceiver enciphered;
    enciphered.Open();
    CTextEncryptor encryptor;
    ASSERT_EQ(encryptor.Encrypt(&provider, &enciphered, "key", 0), 0);
    EXPECT_EQ(enciphered.GetByteCount(), 3001 + 6);

    CMemoryDataProvider back;
    back.SetData(enciphered.GetBuffer(), static_cast<std::uint32_t>(enciphered.GetByteCount()));
    back.Reset();
    CMemoryDataReceiver plain;
    plain.Open();
    CTextDecryptor decryptor;
    // Hex form is asked for although the stream is raw; the header decides here as well.
    ASSERT_EQ(decryptor.Decrypt(&back, &plain, "key", 1), 0);
    EXPECT_EQ(plain.GetBytes(), bytes);
}

TEST(TextCipherTest, DamagedStreamsFailWithoutChangingTheText)
{
    // An empty text, one cut off inside the header, and one with characters that are not hex
    // digits.
    for (const std::string &damaged : {std::string(""), std::string("e0"), std::string("e08zz")})
    {
        std::string text = damaged;
        EXPECT_EQ(CTextCipher::Decrypt(text, 0, 1), -1) << damaged;
        EXPECT_EQ(text, damaged);
    }
}

TEST(TextCipherTest, DefaultPasswordIsASetting)
{
    // With the shift fixed, a difference between the two results can only come from the password.
    PinnedClock clock(3);
    std::string text = "value";
    ASSERT_EQ(CTextCipher::Encrypt(text, 0, 1), 0);
    const std::string builtIn = GetDefaultCipherPassword();
    SetDefaultCipherPassword("another");
    std::string other = "value";
    ASSERT_EQ(CTextCipher::Encrypt(other, 0, 1), 0);
    // Must come before the decryption below, since text was made with the built-in password.
    SetDefaultCipherPassword(builtIn);
    EXPECT_NE(other, text);
    ASSERT_EQ(CTextCipher::Decrypt(text, 0, 1), 0);
    EXPECT_EQ(text, "value");
}
} // namespace
