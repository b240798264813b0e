/*
 * Calls the cryptography exports through the library's C interface, where results are character
 * buffers that the caller must give back and failure is a null pointer. Round trips and one fixed
 * cipher text check the results. The last test runs the operations in a separate process with a
 * log open and searches that log for keys and texts that must not be in it.
 */
#include "tests/Folvex/FolvexLibrary.h"

#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace
{

using folvextest::FolvexLibrary;
using folvextest::RunInFreshProcess;

// Takes an export's buffer into a string and releases it with FreeBuffer.
std::optional<std::string> Take(FolvexLibrary &folvex, char *buffer)
{
    if (!buffer)
        return std::nullopt;
    // The copy has to be made before the buffer is released, and it ends at the first zero byte,
    // which suits the text these exports return.
    std::string text(buffer);
    FOLVEX_BIND(folvex, FreeBuffer)(buffer);
    return text;
}

class CryptoExportsTest : public testsupport::IsolatedTest
{
protected:
    FolvexLibrary &folvex = FolvexLibrary::Shared();
};

} // namespace

TEST_F(CryptoExportsTest, KeyPairAndRsaRoundTrip)
{
    const auto pair = Take(folvex, FOLVEX_BIND(folvex, CreateKeyPair)());
    ASSERT_TRUE(pair);
    // The pair is one text, public key first, then a semicolon, then the private key. Exactly one
    // separator makes the split below unambiguous.
    ASSERT_EQ(std::count(pair->begin(), pair->end(), ';'), 1);
    const std::string publicKey = pair->substr(0, pair->find(';'));
    const std::string privateKey = pair->substr(pair->find(';') + 1);
    // The digit 5 followed by 05, the length of the public exponent.
    EXPECT_EQ(publicKey.substr(0, 3), "505");
    EXPECT_EQ(privateKey[0], '5');

    for (const std::string text : {"A", "中文书名", "tab\tand\r\nnew lines\n", ""})
    {
        const auto cipher = Take(folvex, FOLVEX_BIND(folvex, RSAEncryptText)(publicKey.c_str(), text.c_str()));
        ASSERT_TRUE(cipher);
        const auto plain = Take(folvex, FOLVEX_BIND(folvex, RSADecryptText)(privateKey.c_str(), cipher->c_str()));
        EXPECT_EQ(plain, text);
    }
    // Failures are compared with null directly, as there is no buffer to release.
    EXPECT_EQ(FOLVEX_BIND(folvex, RSAEncryptText)(nullptr, "A"), nullptr);
    EXPECT_EQ(FOLVEX_BIND(folvex, RSAEncryptText)("not a key", "A"), nullptr);
    EXPECT_EQ(FOLVEX_BIND(folvex, RSADecryptText)(privateKey.c_str(), "1x"), nullptr);
}

TEST_F(CryptoExportsTest, AesFixedVectorAndWholeTexts)
{
    EXPECT_EQ(Take(folvex, FOLVEX_BIND(folvex, AESCBCEncryptText)("0123456789abcdef", "Hello, world")),
              "2FRJjhDHbbVMh4pb1q6MEA==");
    EXPECT_EQ(Take(folvex, FOLVEX_BIND(folvex, AESCBCDecryptText)("0123456789abcdef", "2FRJjhDHbbVMh4pb1q6MEA==")),
              "Hello, world");
    // 100 bytes encrypt to more than one 76-character Base64 line, so this cipher text passes
    // through the interface with CR LF inside it.
    for (const std::string &text : {std::string("中文\t内容\r\n第二行\n"), std::string(100, 'x')})
    {
        const auto cipher = Take(folvex, FOLVEX_BIND(folvex, AESCBCEncryptText)("k", text.c_str()));
        ASSERT_TRUE(cipher);
        EXPECT_EQ(Take(folvex, FOLVEX_BIND(folvex, AESCBCDecryptText)("k", cipher->c_str())), text);
    }
    EXPECT_EQ(FOLVEX_BIND(folvex, AESCBCEncryptText)("k", nullptr), nullptr);
    EXPECT_EQ(FOLVEX_BIND(folvex, AESCBCDecryptText)("k", "TWFu"), nullptr);
}

TEST_F(CryptoExportsTest, LogNamesOperationsButNoSecrets)
{
    const std::string logPath = WorkPath("crypto.log");
    const std::string secretKey = "SecretKey0123456";
    const std::string secretText = "PlainSecretText";
    std::string cipherText;
    {
        FolvexLibrary &library = folvex;
        // Made beforehand so that the other process has a known cipher text to decrypt. As equal
        // input gives equal output, its own encryption yields the same text, and one search of the
        // log covers both.
        auto cipher = Take(library, FOLVEX_BIND(library, AESCBCEncryptText)(secretKey.c_str(), secretText.c_str()));
        ASSERT_TRUE(cipher);
        cipherText = *cipher;
    }
    const int code = RunInFreshProcess([&](FolvexLibrary &library) {
        if (FOLVEX_BIND(library, CreateLogFile)(logPath.c_str()) != 0)
            return 1;
        auto release = FOLVEX_BIND(library, FreeBuffer);
        char *pair = FOLVEX_BIND(library, CreateKeyPair)();
        char *encrypted = FOLVEX_BIND(library, AESCBCEncryptText)(secretKey.c_str(), secretText.c_str());
        char *decrypted = FOLVEX_BIND(library, AESCBCDecryptText)(secretKey.c_str(), cipherText.c_str());
        // The null checks come first because comparing the text with a null pointer would be
        // undefined.
        const bool ok = pair && encrypted && decrypted && secretText == decrypted;
        // Copied before the release below, since the keys are written to a file afterwards.
        const std::string keys = pair ? pair : "";
        release(pair);
        release(encrypted);
        release(decrypted);
        // Keep the key pair for the parent's check.
        return ok && testsupport::WriteFileBytes(logPath + ".keys", keys) ? 0 : 2;
    });
    ASSERT_EQ(code, 0);
    const std::string log = testsupport::ReadFileBytes(logPath);
    const std::string keys = testsupport::ReadFileBytes(logPath + ".keys");
    // Finding the operation names first proves that the calls were logged; without that, the
    // searches for secrets would pass on an empty log.
    EXPECT_NE(log.find("产生密钥对"), std::string::npos);
    EXPECT_NE(log.find("AESCBC加密"), std::string::npos);
    EXPECT_NE(log.find("AESCBC解密"), std::string::npos);
    EXPECT_EQ(log.find(secretKey), std::string::npos);
    EXPECT_EQ(log.find(secretText), std::string::npos);
    EXPECT_EQ(log.find(cipherText), std::string::npos);
    // Without keys the search text below would be empty, which is found at position 0 of any log,
    // and the failure would wrongly point at the log.
    ASSERT_FALSE(keys.empty());
    // Only the private half, after the semicolon, is searched for.
    EXPECT_EQ(log.find(keys.substr(keys.find(';') + 1)), std::string::npos);
}
