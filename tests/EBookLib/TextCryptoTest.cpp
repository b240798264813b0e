/*
 * Checks the text encryption helpers from two sides: what they encrypt must decrypt to the same
 * bytes, and the layout of keys and cipher texts must stay exactly as spelt out here. The RSA
 * tests read keys and cipher groups digit by digit at computed positions, mostly with one shared
 * key pair, while the AES tests compare lengths and fixed cipher texts. Chinese literals count as
 * GBK, two bytes a character, and several expected sizes depend on that.
 */
#include "EBookLib/TextCrypto.h"
#include "EBookLib/Base64.h"
#include "Platform/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{

// A key pair made once for the whole program: generation draws random primes.
const RsaTextCipher &SharedKeys()
{
    // Runs on the first call, so a failed generation is reported in whichever test asks for the
    // keys first.
    static const RsaTextCipher keys = [] {
        RsaTextCipher cipher;
        EXPECT_TRUE(cipher.GenerateKeyPair());
        return cipher;
    }();
    return keys;
}

bool IsDigits(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on. From i = 18 (129) there are values above
// 0x7F, which would bring out sign mistakes in the encoder.
std::string Bytes(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i * 7 + 3);
    return bytes;
}

} // namespace

TEST(Base64Test, LineBreakAfterEveryNineteenGroups)
{
    struct Case
    {
        size_t bytes;
        std::string shape; // 'x' for an alphabet character, the rest literal
    };
    // Nineteen groups carry 57 bytes as 76 characters. The break closes a full line and does not
    // wait for a next one: 57 bytes end in CR LF with nothing behind it, and 60 bytes put their
    // twentieth group after it.
    const std::vector<Case> cases = {
        {0, ""},
        {1, "xx=="},
        {2, "xxx="},
        {3, "xxxx"},
        {16, std::string(20, 'x') + "xx=="},
        {32, std::string(40, 'x') + "xxx="},
        {57, std::string(76, 'x') + "\r\n"},
        {60, std::string(76, 'x') + "\r\n" + "xxxx"},
        {114, std::string(76, 'x') + "\r\n" + std::string(76, 'x') + "\r\n"},
    };
    for (const Case &c : cases)
    {
        const std::string data = Bytes(c.bytes);
        const std::string text = Base64Encode(reinterpret_cast<const unsigned char *>(data.data()), data.size());
        ASSERT_EQ(text.size(), c.shape.size()) << c.bytes;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (c.shape[i] == 'x')
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '/');
            else
                EXPECT_EQ(text[i], c.shape[i]) << c.bytes << " at " << i;
        }
        EXPECT_EQ(Base64Decode(text.data(), text.size()), data) << c.bytes;
    }
}

TEST(Base64Test, KnownTexts)
{
    const std::string man = "Man";
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char *>(man.data()), 3), "TWFu");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char *>(man.data()), 2), "TWE=");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char *>(man.data()), 1), "TQ==");
    // The break between the groups is skipped: three bytes come from the first group and two from
    // the padded second.
    EXPECT_EQ(Base64Decode("TWFu\r\nTWE=", 10), "ManMa");
    // A trailing group without its padding is read as if padded.
    EXPECT_EQ(Base64Decode("TWE", 3), "Ma");
}

TEST(RsaTextCipherTest, KeyGenerationSaysWhatItDrawsOnStandardOutput)
{
    // A cipher of its own, because the shared pair may have been generated before the capture
    // starts.
    RsaTextCipher cipher;
    testing::internal::CaptureStdout();
    const bool made = cipher.GenerateKeyPair();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(made);
    // The console takes UTF-8; this file's literals are GBK.
    EXPECT_EQ(printed, platform::ToUtf8("随机产生一个与(p-1)*(q-1)互素的 e :"));
}

TEST(RsaTextCipherTest, KeyPairForm)
{
    const RsaTextCipher &keys = SharedKeys();
    // A key reads: the digit 5, two digits for the length of the exponent, the exponent, one
    // filler digit, the modulus. In 502277055 the length is 02, the exponent 27, the filler 7 and
    // the modulus 055.
    for (const std::string &key : {keys.GetPublicKey(), keys.GetPrivateKey()})
    {
        ASSERT_GE(key.size(), 6u);
        EXPECT_EQ(key[0], '5');
        EXPECT_TRUE(IsDigits(key)) << key;
        const size_t length = static_cast<size_t>((key[1] - '0') * 10 + (key[2] - '0'));
        // Leaves at least one modulus digit after the filler and keeps the indexes below in range.
        ASSERT_GT(key.size(), 3 + length + 1);
        // The filler repeats the exponent's units digit.
        EXPECT_EQ(key[3 + length], key[3 + length - 1]) << key;
    }
    // The public exponent has five digits with no leading zero. The literal 5 in the modulus
    // comparison below rests on this.
    EXPECT_EQ(keys.GetPublicKey().substr(1, 2), "05");
    EXPECT_NE(keys.GetPublicKey()[3], '0');
    // Both keys share the modulus.
    const std::string &pub = keys.GetPublicKey();
    const std::string &priv = keys.GetPrivateKey();
    const size_t privLength = static_cast<size_t>((priv[1] - '0') * 10 + (priv[2] - '0'));
    EXPECT_EQ(pub.substr(3 + 5 + 1), priv.substr(3 + privLength + 1));
}

TEST(RsaTextCipherTest, GroupPerByteWithSignMarker)
{
    const RsaTextCipher &keys = SharedKeys();
    RsaTextCipher encryptor(keys.GetPublicKey(), "");
    RsaTextCipher decryptor("", keys.GetPrivateKey());

    // Each byte becomes one group: a marker, a two-digit count, then that many digits. 'A' is 0x41
    // and gets marker 1; the bytes above 0x7F further down get marker 0.
    const auto single = encryptor.EncryptText("A");
    ASSERT_TRUE(single);
    ASSERT_GE(single->size(), 4u);
    EXPECT_EQ((*single)[0], '1');
    const size_t digits = static_cast<size_t>(((*single)[1] - '0') * 10 + ((*single)[2] - '0'));
    EXPECT_EQ(single->size(), 3 + digits);
    EXPECT_EQ(decryptor.DecryptText(*single), "A");

    const std::string gbk = "中"; // two bytes, both above 0x7F
    // Guards the encoding of this source: in UTF-8 the character would have three bytes and the
    // group positions below would not fit.
    ASSERT_EQ(gbk.size(), 2u);
    const auto pair = encryptor.EncryptText(gbk);
    ASSERT_TRUE(pair);
    EXPECT_EQ((*pair)[0], '0');
    const size_t first = static_cast<size_t>(((*pair)[1] - '0') * 10 + ((*pair)[2] - '0'));
    ASSERT_GT(pair->size(), 3 + first);
    EXPECT_EQ((*pair)[3 + first], '0');
    // The second group starts at 3 + first, so its count sits at 4 + first and 5 + first, and its
    // digits begin at 6 + first.
    const size_t second = static_cast<size_t>(((*pair)[4 + first] - '0') * 10 + ((*pair)[5 + first] - '0'));
    EXPECT_EQ(pair->size(), 6 + first + second);
    EXPECT_EQ(decryptor.DecryptText(*pair), gbk);

    EXPECT_EQ(encryptor.EncryptText(""), "");
}

TEST(RsaTextCipherTest, RoundTripsTextsWholeAndRejectsMalformedInput)
{
    const RsaTextCipher &keys = SharedKeys();
    RsaTextCipher cipher(keys.GetPublicKey(), keys.GetPrivateKey());
    // The last text holds the edges of both halves of the byte range: 0x01 and 0x7F on one side of
    // the sign, 0x80 and 0xFF on the other.
    for (const std::string text : {"借阅图书 Book 1", "tab\there\r\nnext line\n", "\x01\x7f\x80\xff"})
    {
        const auto encrypted = cipher.EncryptText(text);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(cipher.DecryptText(*encrypted), text);
    }
    // A small fixed key: e = 3, n = 55 (5 x 11), d = 27.
    RsaTextCipher fixed("501331055", "502277055");
    const auto encrypted = fixed.EncryptText("\x02");
    EXPECT_EQ(encrypted, "1018"); // 2^3 = 8
    // Marker 1, count 01, digit 8; and 8^27 mod 55 is 2 again.
    EXPECT_EQ(fixed.DecryptText("1018"), "\x02");

    // In order: no key, two headers cut short, a letter in the length, fewer exponent digits than
    // announced, nothing after the filler, a letter as modulus. Constructing the cipher does not
    // report any of this; the empty result of EncryptText does.
    for (const std::string key : {"", "5", "50", "5x5", "5053", "505123450", "505123454a"})
        EXPECT_FALSE(RsaTextCipher(key, "").EncryptText("A")) << key;
    // Modulus of 99 digits is beyond the form.
    EXPECT_FALSE(RsaTextCipher("501331" + std::string(99, '7'), "").EncryptText("A"));
    // In order: two headers cut short, a count of 03 with one digit behind it, a marker that is
    // neither 0 nor 1, a count of 00, a letter in the count.
    for (const std::string text : {"1", "10", "1031", "2018", "1001", "10x8"})
        EXPECT_FALSE(fixed.DecryptText(text)) << text;
}

TEST(AesTextCipherTest, CipherTextLengths)
{
    AesTextCipher cipher("0123456789abcdef");
    // Even an empty text takes one padded block, and 16 bytes make 24 characters. A text of
    // exactly 16 bytes grows by a whole block to 32, hence 44 characters below.
    EXPECT_EQ(cipher.Encrypt("")->size(), 24u);
    EXPECT_EQ(cipher.Encrypt("")->substr(22), "==");
    EXPECT_EQ(cipher.Encrypt(std::string(15, 'a'))->size(), 24u);
    EXPECT_EQ(cipher.Encrypt(std::string(16, 'a'))->size(), 44u);
    // 48 plain bytes pad to 64 cipher bytes: 76 characters, CR LF and 12 more.
    const auto text = cipher.Encrypt(std::string(48, 'a'));
    ASSERT_EQ(text->size(), 76u + 2 + 12);
    EXPECT_EQ(text->substr(76, 2), "\r\n");
}

TEST(AesTextCipherTest, FixedVectors)
{
    // Made with an independent AES implementation, so that the cipher text form (key, initialisation
    // vector, padding, Base64) cannot drift.
    struct Case
    {
        std::string key;
        std::string plain;
        std::string cipher;
    };
    // Equal key and text must give equal cipher text, so nothing random may enter this cipher,
    // unlike the module key one below.
    const std::vector<Case> cases = {
        {"0123456789abcdef", "", "6Tv69UkN4/d1ArhYbc+jew=="},
        {"0123456789abcdef", "Hello, world", "2FRJjhDHbbVMh4pb1q6MEA=="},
        {"0123456789abcdef", "0123456789abcdef", "AG9H0tD1xQQ0CmZUmoj3JlpwG2QIbbRTfdBPHV+MOcQ="},
        {"key", "借阅\t1\r\n", "GYnNFrC3iHlgHgdrJbZ5lA=="},
    };
    for (const Case &c : cases)
    {
        AesTextCipher cipher(c.key);
        EXPECT_EQ(cipher.Encrypt(c.plain), c.cipher) << c.plain;
        EXPECT_EQ(cipher.Decrypt(c.cipher), c.plain) << c.cipher;
    }
}

TEST(AesTextCipherTest, RoundTripsWholeTexts)
{
    const std::vector<std::string> keys = {"", "k", "0123456789abcdef", std::string(200, 'K'),
                                           std::string(129, 'z') + "中文"};
    // Values 1 to 16 are also what common block padding appends, so texts ending in 0x10 or in
    // tabs show whether decryption removes only what encryption added.
    const std::vector<std::string> texts = {"",
                                            "x",
                                            "中文书名：测试",
                                            "a\tb\tc",
                                            "line1\r\nline2\n",
                                            "\x01\x02\x10",
                                            std::string(16, '\t'),
                                            std::string(1000, 'q') + "尾"};
    for (const std::string &key : keys)
    {
        AesTextCipher cipher(key);
        for (const std::string &text : texts)
        {
            const auto encrypted = cipher.Encrypt(text);
            ASSERT_TRUE(encrypted);
            EXPECT_EQ(cipher.Decrypt(*encrypted), text) << key.size() << " / " << text;
        }
    }
    // Only the first 16 bytes of the key text count.
    EXPECT_EQ(AesTextCipher("0123456789abcdefXYZ").Encrypt("same"), AesTextCipher("0123456789abcdef").Encrypt("same"));
    // A key text shorter than 16 bytes is padded with zero bytes.
    EXPECT_EQ(AesTextCipher(std::string("k")).Encrypt("same"), AesTextCipher(std::string("k\0\0", 3)).Encrypt("same"));
}

TEST(AesTextCipherTest, MalformedCipherTexts)
{
    AesTextCipher cipher("0123456789abcdef");
    // Encrypting an empty text gives a whole block, so a cipher text without any bytes counts as
    // malformed.
    EXPECT_FALSE(cipher.Decrypt(""));
    EXPECT_FALSE(cipher.Decrypt("TWFu")); // 3 bytes, not whole blocks
    // A wrong key gives some text, never a failure.
    const auto encrypted = cipher.Encrypt("secret text");
    EXPECT_TRUE(AesTextCipher("another key").Decrypt(*encrypted));
}

TEST(ModuleKeyCipherTest, RoundTripAndTrailer)
{
    const auto encrypted = EncryptWithModuleKey("中文 text\twith tab");
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(DecryptWithModuleKey(*encrypted), "中文 text\twith tab");
    // 32 cipher bytes and 24 trailer bytes.
    const std::string bytes = Base64Decode(encrypted->data(), encrypted->size());
    // The plain text has 18 bytes in GBK and pads to 32.
    EXPECT_EQ(bytes.size(), 32u + 24u);
    // A fresh initialisation vector per text.
    EXPECT_NE(EncryptWithModuleKey("same"), EncryptWithModuleKey("same"));
    // Three bytes are too few even for the trailer.
    EXPECT_FALSE(DecryptWithModuleKey("TWFu"));
}
