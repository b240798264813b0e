/*
 * Checks the block cipher behind the encrypted data files, first on single blocks of 16 bytes
 * against published answers, then on whole texts. Texts are filled up with zero bytes to full
 * blocks and cut again on decryption. The last tests cover the way into a device and a key length
 * that AES does not have.
 */
#include "reader/data/DataCipher.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QBuffer>
#include <QByteArray>
#include <QFile>

namespace
{

// Only casts: the pointer is valid as long as the array lives unchanged, so callers keep the key
// in a variable of its own.
const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// Key bytes 0, 1, 2 and so on, as the standard's examples use them; the other tests just need some
// fixed key.
QByteArray countingKey(int length)
{
    QByteArray key;
    for (int index = 0; index < length; ++index)
        key.append(static_cast<char>(index));
    return key;
}

struct KnownAnswer
{
    int keyLength;
    const char *cipherHex;
};

void PrintTo(const KnownAnswer &answer, std::ostream *out)
{
    *out << answer.keyLength * 8 << "-bit key";
}

class DataCipherKnownAnswer : public testing::TestWithParam<KnownAnswer>
{
};

} // namespace

// The example vectors of the AES standard's appendix C: key 00 01 02 ..., plain text 00 11 22 ... ff.
TEST_P(DataCipherKnownAnswer, EncryptsAndDecryptsTheStandardExample)
{
    const QByteArray key = countingKey(GetParam().keyLength);
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    DataCipher cipher(GetParam().keyLength, bytes(key));
    ASSERT_TRUE(cipher.hasKey());

    unsigned char encrypted[16];
    cipher.encryptBlock(bytes(plain), encrypted);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(encrypted), 16).toHex(), QByteArray(GetParam().cipherHex));

    unsigned char decrypted[16];
    cipher.decryptBlock(encrypted, decrypted);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(decrypted), 16), plain);
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, DataCipherKnownAnswer,
                         testing::Values(KnownAnswer{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                                         KnownAnswer{24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                                         KnownAnswer{32, "8ea2b7ca516745bfeafc49904b496089"}));

TEST(DataCipher, PadsTheLastBlockWithZerosAndCutsThemOnDecryption)
{
    const QByteArray key = countingKey(32);
    DataCipher cipher(32, bytes(key));

    const QByteArray full(32, 'a');
    EXPECT_EQ(cipher.encrypt(full).size(), 32);
    EXPECT_EQ(cipher.decrypt(cipher.encrypt(full)), full);

    // 33 bytes need three blocks, 48 bytes, and the third holds the b and 15 zeros.
    const QByteArray longer = full + "b";
    const QByteArray encrypted = cipher.encrypt(longer);
    ASSERT_EQ(encrypted.size(), 48);
    unsigned char last[16];
    cipher.decryptBlock(bytes(encrypted) + 32, last);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(last), 16), QByteArray("b") + QByteArray(15, '\0'));
    EXPECT_EQ(cipher.decrypt(encrypted), longer);

    EXPECT_TRUE(cipher.encrypt(QByteArray()).isEmpty());
}

TEST(DataCipher, SameTextAndKeyGiveTheSameBytes)
{
    const QByteArray key = countingKey(32);
    DataCipher first(32, bytes(key));
    DataCipher second(32, bytes(key));
    const QByteArray text = "<Users><User type=\"0\"/></Users>";
    EXPECT_EQ(first.encrypt(text), second.encrypt(text));
}

TEST(DataCipher, DecryptsAnyLengthWithoutFailing)
{
    const QByteArray key = countingKey(32);
    DataCipher cipher(32, bytes(key));
    // The 40 bytes become 48 when encrypted. The cut to 37 leaves two whole blocks and five bytes,
    // so at most three blocks can come out.
    const QByteArray encrypted = cipher.encrypt(QByteArray(40, 'x'));
    // A file cut in the middle of a block decrypts block by block; the result is not the text, but
    // nothing fails.
    const QByteArray cut = encrypted.left(37);
    EXPECT_LE(cipher.decrypt(cut).size(), 48);
    // A first byte of zero leaves the bytes uncut.
    unsigned char zeroBlock[16] = {};
    unsigned char encryptedZero[16];
    cipher.encryptBlock(zeroBlock, encryptedZero);
    // The zero padding is not cut here, as the whole block would vanish with it.
    EXPECT_EQ(cipher.decrypt(QByteArray(reinterpret_cast<const char *>(encryptedZero), 16)), QByteArray(16, '\0'));
}

TEST(DataCipher, ProcessWritesTheWholeFileIntoTheDevice)
{
    const QByteArray key = countingKey(32);
    DataCipher cipher(32, bytes(key));
    // Longer than the single block that "new" turns into, so bytes left over from the old content
    // would show in the comparison.
    QByteArray target = "old content that is longer than the new one";
    QBuffer device(&target);
    cipher.process("new", &device);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(target, cipher.encrypt("new"));

    // The folder does not exist, so opening fails; process has to return and leave the device
    // closed.
    QFile unreachable("/nonexistent-folder/info.dat");
    cipher.process("text", &unreachable);
    EXPECT_FALSE(unreachable.isOpen());
}

TEST(DataCipher, AnUnsupportedKeyLengthLeavesNoKey)
{
    const QByteArray key = countingKey(32);
    DataCipher cipher(20, bytes(key));
    EXPECT_FALSE(cipher.hasKey());
    unsigned char block[16] = {1, 2, 3};
    unsigned char output[16];
    cipher.encryptBlock(block, output);
    // The output array starts uninitialised, so these zeros must have been written by
    // encryptBlock.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(output), 16), QByteArray(16, '\0'));
}
