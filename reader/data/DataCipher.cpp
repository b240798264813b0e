/*
 * Encrypts and decrypts byte arrays block by block with OpenSSL's EVP interface. setKey prepares
 * one context for each direction; encrypt and decrypt split their input in processBlocks, and each
 * block passes through runBlock. A missing key or a failing block shows only as zero bytes in the
 * output, so callers check setKey or hasKey beforehand.
 */
#include "reader/data/DataCipher.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

struct DataCipher::Contexts
{
    EVP_CIPHER_CTX *encrypting = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX *decrypting = EVP_CIPHER_CTX_new();
    bool keyed = false;

    // EVP_CIPHER_CTX_free accepts null, so a failed allocation needs no check here; setKey refuses
    // to work with such a context.
    ~Contexts()
    {
        EVP_CIPHER_CTX_free(encrypting);
        EVP_CIPHER_CTX_free(decrypting);
    }
};

namespace
{

const EVP_CIPHER *cipherForKeyLength(int keyLength)
{
    switch (keyLength)
    {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

} // namespace

DataCipher::DataCipher(int keyLength, const unsigned char *key) : m_contexts(std::make_unique<Contexts>())
{
    // A constructor cannot return the result, so hasKey tells whether the key was accepted.
    setKey(keyLength, key);
}

// Defined here because Contexts is an incomplete type in the header, and unique_ptr needs the full
// type to delete it.
DataCipher::~DataCipher() = default;

bool DataCipher::setKey(int keyLength, const unsigned char *key)
{
    // Cleared first, so a failed change of key leaves the cipher without one and not with the
    // previous key still in use.
    m_contexts->keyed = false;
    const EVP_CIPHER *cipher = cipherForKeyLength(keyLength);
    if (!cipher || !key || !m_contexts->encrypting || !m_contexts->decrypting)
        return false;
    if (EVP_EncryptInit_ex(m_contexts->encrypting, cipher, nullptr, key, nullptr) != 1 ||
        EVP_DecryptInit_ex(m_contexts->decrypting, cipher, nullptr, key, nullptr) != 1)
        return false;
    // Files are whole blocks already; the padding is ours (zero bytes), not the library's.
    EVP_CIPHER_CTX_set_padding(m_contexts->encrypting, 0);
    // With padding on, the library would hold back the last decrypted block, and runBlock would
    // not get its 16 bytes from a single update.
    EVP_CIPHER_CTX_set_padding(m_contexts->decrypting, 0);
    m_contexts->keyed = true;
    return true;
}

bool DataCipher::hasKey() const
{
    return m_contexts->keyed;
}

void DataCipher::runBlock(bool encrypting, const unsigned char *input, unsigned char *output)
{
    // The output is cleared before the input is read, so the two buffers must not overlap. Each
    // must have room for 16 bytes.
    std::memset(output, 0, kBlockSize);
    if (!m_contexts->keyed)
        return;
    int written = 0;
    EVP_CIPHER_CTX *context = encrypting ? m_contexts->encrypting : m_contexts->decrypting;
    // ECB blocks do not depend on each other, so the context serves block after block without a
    // final call or a new initialisation.
    if (EVP_CipherUpdate(context, output, &written, input, kBlockSize) != 1 || written != kBlockSize)
        std::memset(output, 0, kBlockSize);
}

void DataCipher::encryptBlock(const unsigned char *input, unsigned char *output)
{
    runBlock(true, input, output);
}

void DataCipher::decryptBlock(const unsigned char *input, unsigned char *output)
{
    runBlock(false, input, output);
}

namespace
{

template <typename BlockFunction> QByteArray processBlocks(const QByteArray &input, BlockFunction block)
{
    QByteArray output;
    // Rounds up: 20 bytes give (20 + 15) / 16 = 2 blocks and 32 bytes of output. The second block
    // copies 4 bytes and keeps 12 zeros from the initialised buffer.
    const int blockCount = (input.size() + DataCipher::kBlockSize - 1) / DataCipher::kBlockSize;
    output.reserve(blockCount * DataCipher::kBlockSize);
    for (int index = 0; index < blockCount; ++index)
    {
        unsigned char in[DataCipher::kBlockSize] = {};
        unsigned char out[DataCipher::kBlockSize];
        const int offset = index * DataCipher::kBlockSize;
        std::memcpy(in, input.constData() + offset, std::min(DataCipher::kBlockSize, input.size() - offset));
        block(in, out);
        output.append(reinterpret_cast<const char *>(out), DataCipher::kBlockSize);
    }
    return output;
}

} // namespace

QByteArray DataCipher::encrypt(const QByteArray &plain)
{
    return processBlocks(plain, [this](const unsigned char *in, unsigned char *out) { encryptBlock(in, out); });
}

QByteArray DataCipher::decrypt(const QByteArray &cipher)
{
    QByteArray plain =
        processBlocks(cipher, [this](const unsigned char *in, unsigned char *out) { decryptBlock(in, out); });
    // Removes the zero padding: "abc" followed by 13 zeros is cut to 3 bytes. Data that fills its
    // last block has no zero and stays whole. Only content without zero bytes of its own survives
    // the round trip, so this suits text.
    const int firstZero = plain.indexOf('\0');
    if (firstZero > 0)
        plain.truncate(firstZero);
    return plain;
}

void DataCipher::process(const QByteArray &plain, QIODevice *device)
{
    if (!device)
        return;
    if (device->open(QIODevice::WriteOnly | QIODevice::Truncate))
        device->write(encrypt(plain));
    device->close();
}
