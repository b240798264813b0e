// The text cipher exports. Keys, plain texts and cipher texts never reach the interface log: its
// entries name the operation and the lengths only.

#include "EBookLib/TextCrypto.h"
#include "Folvex/ExportGuard.h"
#include "Folvex/Folvex.h"
#include "Folvex/CallerBuffers.h"

#include <cstring>
#include <optional>
#include <string>

using folvex::LogExport;
using folvex::RunExport;

namespace
{

size_t Length(const char *text)
{
    return text ? std::strlen(text) : 0;
}

char *HandOut(const std::optional<std::string> &result, const char *resultLine)
{
    if (!result)
    {
        LogExport("%s失败", resultLine);
        return nullptr;
    }
    LogExport("%s%zu", resultLine, result->size());
    return CopyToCallerBuffer(result->data(), result->size());
}

// One text operation of a cipher: logs the operation with the lengths of its key and text, runs it
// and hands out its result. Null when an argument is null or the operation fails.
template <class Operation>
char *RunCipherExport(const char *operationAndKey, const char *key, const char *text, const char *resultLine,
                      Operation &&operation)
{
    return RunExport<char *>(nullptr, [&] {
        LogExport("%s长度=%zu，text长度=%zu", operationAndKey, Length(key), Length(text));
        if (!key || !text)
            return HandOut(std::nullopt, resultLine);
        return HandOut(operation(key, text), resultLine);
    });
}

} // namespace

extern "C" FOLVEX_API char *CreateKeyPair(void)
{
    return RunExport<char *>(nullptr, [] {
        LogExport("产生密钥对");
        RsaTextCipher cipher;
        std::optional<std::string> pair;
        if (cipher.GenerateKeyPair())
            pair = cipher.GetPublicKey() + ";" + cipher.GetPrivateKey();
        return HandOut(pair, "密钥对长度：");
    });
}

extern "C" FOLVEX_API char *RSAEncryptText(const char *publicKey, const char *text)
{
    return RunCipherExport("RSA加密，pkey", publicKey, text, "密文长度：", [](const char *key, const char *plain) {
        return RsaTextCipher(key, "").EncryptText(plain);
    });
}

extern "C" FOLVEX_API char *RSADecryptText(const char *privateKey, const char *cipherText)
{
    return RunCipherExport(
        "RSA解密，skey", privateKey, cipherText, "明文长度：",
        [](const char *key, const char *cipher) { return RsaTextCipher("", key).DecryptText(cipher); });
}

extern "C" FOLVEX_API char *AESCBCEncryptText(const char *key, const char *text)
{
    return RunCipherExport("AESCBC加密，key", key, text, "密文长度：",
                           [](const char *aesKey, const char *plain) { return AesTextCipher(aesKey).Encrypt(plain); });
}

extern "C" FOLVEX_API char *AESCBCDecryptText(const char *key, const char *cipherText)
{
    return RunCipherExport(
        "AESCBC解密，key", key, cipherText, "明文长度：",
        [](const char *aesKey, const char *cipher) { return AesTextCipher(aesKey).Decrypt(cipher); });
}
