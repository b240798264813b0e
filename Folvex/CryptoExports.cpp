// The text cipher exports. Keys, plain texts and cipher texts never reach the interface log: its
// entries name the operation and the lengths only.

#include "EBookLib/TextCrypto.h"
#include "Folvex/ExportLog.h"
#include "Folvex/Folvex.h"
#include "Folvex/LiveHandles.h"

#include <cstring>
#include <optional>
#include <string>

namespace
{

std::string Length(const char *text)
{
    return std::to_string(text ? std::strlen(text) : 0);
}

char *HandOut(const std::optional<std::string> &result, const char *resultLine)
{
    if (!result)
    {
        WriteInterfaceLog(std::string(resultLine) + "失败");
        return nullptr;
    }
    WriteInterfaceLog(std::string(resultLine) + std::to_string(result->size()));
    return CopyToCallerBuffer(result->data(), result->size());
}

} // namespace

extern "C" FOLVEX_API char *CreateKeyPair(void)
{
    try
    {
        WriteInterfaceLog("产生密钥对");
        RsaTextCipher cipher;
        std::optional<std::string> pair;
        if (cipher.GenerateKeyPair())
            pair = cipher.GetPublicKey() + ";" + cipher.GetPrivateKey();
        return HandOut(pair, "密钥对长度：");
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API char *RSAEncryptText(const char *publicKey, const char *text)
{
    try
    {
        WriteInterfaceLog("RSA加密，pkey长度=" + Length(publicKey) + "，text长度=" + Length(text));
        if (!publicKey || !text)
            return HandOut(std::nullopt, "密文：");
        RsaTextCipher cipher(publicKey, "");
        return HandOut(cipher.EncryptText(text), "密文长度：");
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API char *RSADecryptText(const char *privateKey, const char *cipherText)
{
    try
    {
        WriteInterfaceLog("RSA解密，skey长度=" + Length(privateKey) + "，text长度=" + Length(cipherText));
        if (!privateKey || !cipherText)
            return HandOut(std::nullopt, "明文：");
        RsaTextCipher cipher("", privateKey);
        return HandOut(cipher.DecryptText(cipherText), "明文长度：");
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API char *AESCBCEncryptText(const char *key, const char *text)
{
    try
    {
        WriteInterfaceLog("AESCBC加密，key长度=" + Length(key) + "，text长度=" + Length(text));
        if (!key || !text)
            return HandOut(std::nullopt, "密文：");
        AesTextCipher cipher(key);
        return HandOut(cipher.Encrypt(text), "密文长度：");
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" FOLVEX_API char *AESCBCDecryptText(const char *key, const char *cipherText)
{
    try
    {
        WriteInterfaceLog("AESCBC解密，key长度=" + Length(key) + "，text长度=" + Length(cipherText));
        if (!key || !cipherText)
            return HandOut(std::nullopt, "明文：");
        AesTextCipher cipher(key);
        return HandOut(cipher.Decrypt(cipherText), "明文长度：");
    }
    catch (...)
    {
        return nullptr;
    }
}
