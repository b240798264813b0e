#pragma once

#include <QByteArray>

#include <memory>

class QIODevice;

// The block cipher of the reader's encrypted data files: AES over whole files in ECB mode, the last
// block padded with zero bytes, no header and no initialisation vector. A cipher object lives for one
// encryption or decryption.
class DataCipher
{
public:
    static constexpr int kBlockSize = 16;

    DataCipher(int keyLength, const unsigned char *key);
    ~DataCipher();
    DataCipher(const DataCipher &) = delete;
    DataCipher &operator=(const DataCipher &) = delete;

    // Takes the first keyLength bytes of key; 16, 24 and 32 select AES-128, -192 and -256. Any other
    // length leaves the cipher without a key, and then every block comes out as zero bytes.
    bool setKey(int keyLength, const unsigned char *key);
    bool hasKey() const;

    void encryptBlock(const unsigned char *input, unsigned char *output);
    void decryptBlock(const unsigned char *input, unsigned char *output);

    // The whole-file forms. encrypt pads the last block with zero bytes (empty data gives nothing);
    // decrypt pads a short last block likewise and cuts the plain bytes at the first zero byte unless
    // that is the very first byte.
    QByteArray encrypt(const QByteArray &plain);
    QByteArray decrypt(const QByteArray &cipher);

    // Opens the device for writing (truncating it), writes encrypt(plain) into it when it opened, and
    // closes it in either case.
    void process(const QByteArray &plain, QIODevice *device);

private:
    struct Contexts;
    void runBlock(bool encrypting, const unsigned char *input, unsigned char *output);

    std::unique_ptr<Contexts> m_contexts;
};
