/*
 * Makes RSA key pairs as decimal texts and encrypts and decrypts text with them one byte at a
 * time, using OpenSSL big numbers. GenerateKeyPair draws random decimal candidates until they pass
 * IsProbablePrime, derives both exponents and stores them through FormatKey; EncryptText and
 * DecryptText read the texts back through ParseKey on each call. Numbers cross between text and
 * BIGNUM in FromDecimal and ToDecimal. The smart pointers own the library's objects, so each early
 * return releases them, and a null pointer or empty optional reports failure.
 */
#include "EBookLib/TextCrypto.h"
#include "Platform/CodePage.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace
{

struct BnFree
{
    void operator()(BIGNUM *number) const { BN_free(number); }
};
struct BnCtxFree
{
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
};
using BigNum = std::unique_ptr<BIGNUM, BnFree>;
using BigNumContext = std::unique_ptr<BN_CTX, BnCtxFree>;

// The decimal form holds at most 98 digits per number.
constexpr size_t kMaxDigits = 98;

BigNum NewNumber()
{
    return BigNum(BN_new());
}

bool AllDigits(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Most significant digit first; leading zeros allowed.
BigNum FromDecimal(const std::string &digits)
{
    // The check must come first: BN_dec2bn itself accepts a minus sign and stops quietly at the
    // first character that is not a digit.
    if (!AllDigits(digits))
        return nullptr;
    // Starting from a null pointer makes BN_dec2bn allocate the number, which the returned BigNum
    // then owns.
    BIGNUM *number = nullptr;
    if (BN_dec2bn(&number, digits.c_str()) == 0)
        return nullptr;
    return BigNum(number);
}

std::optional<std::string> ToDecimal(const BIGNUM *number)
{
    char *text = BN_bn2dec(number);
    if (!text)
        return std::nullopt;
    std::string result(text);
    // The library allocated this buffer, so its own release function must free it once the digits
    // are copied.
    OPENSSL_free(text);
    return result;
}

// One random decimal digit from the system random source, uniform over lowest .. 9.
std::optional<int> RandomDigit(int lowest)
{
    const int span = 10 - lowest;
    // Bytes from the limit upwards are drawn again, since they would favour the low digits. For
    // lowest 0 the span is 10 and the limit 250; for lowest 1 they are 9 and 252, and a byte of
    // 137 gives 1 + 137 % 9 = 3.
    const int limit = 256 - 256 % span;
    for (;;)
    {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            return std::nullopt;
        if (byte < limit)
            return lowest + byte % span;
    }
}

// A candidate of count digits, the top one drawn from topLowest .. 9; the units digit is the given one,
// or random when none is given.
std::optional<std::string> RandomCandidate(size_t count, char unitsDigit, int topLowest)
{
    std::string digits(count, '0');
    for (size_t i = 0; i < count; ++i)
    {
        // A unitsDigit of 0 means the null character, not the digit '0', and leaves the last place
        // random. A given digit goes there without a draw.
        if (i + 1 == count && unitsDigit)
        {
            digits[i] = unitsDigit;
            break;
        }
        const auto digit = RandomDigit(i == 0 ? topLowest : 0);
        if (!digit)
            return std::nullopt;
        digits[i] = static_cast<char>('0' + *digit);
    }
    return digits;
}

// Fermat test to the bases 2, 3, 5 and 7, and a Miller-Rabin test on top, so that no Carmichael
// number slips through and makes a key that does not decrypt.
bool IsProbablePrime(const BIGNUM *n, BN_CTX *context)
{
    BigNum nMinusOne(BN_dup(n));
    BigNum base = NewNumber();
    BigNum power = NewNumber();
    if (!nMinusOne || !base || !power || !BN_sub_word(nMinusOne.get(), 1))
        return false;
    for (BN_ULONG a : {2, 3, 5, 7})
    {
        if (!BN_set_word(base.get(), a) || !BN_mod_exp(power.get(), base.get(), nMinusOne.get(), n, context))
            return false;
        // A candidate equal to one of the bases gives 0 here and is refused, so 3 cannot become q
        // although its digits fit.
        if (!BN_is_one(power.get()))
            return false;
    }
    return BN_check_prime(n, context, nullptr) == 1;
}

// Writes the key text that ParseKey reads. Exponent 17 and modulus 3233 give "5", "02", "17", the
// filler "7" and "3233", together "5021773233".
std::optional<std::string> FormatKey(const BIGNUM *exponent, const BIGNUM *modulus)
{
    const auto exponentDigits = ToDecimal(exponent);
    const auto modulusDigits = ToDecimal(modulus);
    if (!exponentDigits || !modulusDigits || exponentDigits->size() > kMaxDigits)
        return std::nullopt;
    const size_t length = exponentDigits->size();
    std::string key = "5";
    key += static_cast<char>('0' + length / 10);
    key += static_cast<char>('0' + length % 10);
    key += *exponentDigits;
    key += exponentDigits->back();
    key += *modulusDigits;
    return key;
}

struct ParsedKey
{
    BigNum exponent;
    BigNum modulus;
};

// Reads the layout by position. In "5021773233" the length is 2, the exponent sits at index 3, the
// filler at 5 and the modulus from 6 to the end. The first character and the filler are passed
// over without a comparison.
std::optional<ParsedKey> ParseKey(const std::string &key)
{
    if (key.size() < 3 || !AllDigits(key.substr(1, 2)))
        return std::nullopt;
    const size_t length = static_cast<size_t>((key[1] - '0') * 10 + (key[2] - '0'));
    // Exponent, one filler character, and at least one modulus digit.
    if (length == 0 || key.size() < 3 + length + 2)
        return std::nullopt;
    const std::string modulusDigits = key.substr(3 + length + 1);
    if (modulusDigits.size() > kMaxDigits)
        return std::nullopt;
    ParsedKey parsed{FromDecimal(key.substr(3, length)), FromDecimal(modulusDigits)};
    // A modulus of 0 or 1 leaves no usable remainders, so it is refused before any exponentiation.
    if (!parsed.exponent || !parsed.modulus || BN_cmp(parsed.modulus.get(), BN_value_one()) <= 0)
        return std::nullopt;
    return parsed;
}

} // namespace

RsaTextCipher::RsaTextCipher(std::string publicKey, std::string privateKey)
    : m_publicKey(std::move(publicKey)), m_privateKey(std::move(privateKey))
{
}

bool RsaTextCipher::GenerateKeyPair()
{
    BigNumContext context(BN_CTX_new());
    if (!context)
        return false;

    // Draws until a candidate passes the prime test, with no limit on the tries; null means that
    // drawing or converting the digits failed.
    auto drawPrime = [&](size_t count, char unitsDigit, int topLowest) -> BigNum {
        for (;;)
        {
            const auto digits = RandomCandidate(count, unitsDigit, topLowest);
            if (!digits)
                return nullptr;
            BigNum candidate = FromDecimal(*digits);
            if (!candidate)
                return nullptr;
            if (IsProbablePrime(candidate.get(), context.get()))
                return candidate;
        }
    };
    // The different units digits keep p and q distinct. The product has at most 21 digits, well
    // within the two-digit count of the key text, and it exceeds 128, the largest magnitude
    // EncryptText has to carry.
    BigNum p = drawPrime(10, '1', 1);
    BigNum q = drawPrime(11, '3', 0);
    if (!p || !q)
        return false;

    BigNum n = NewNumber();
    BigNum phi = NewNumber();
    BigNum pMinusOne(BN_dup(p.get()));
    BigNum qMinusOne(BN_dup(q.get()));
    if (!n || !phi || !pMinusOne || !qMinusOne || !BN_mul(n.get(), p.get(), q.get(), context.get()) ||
        !BN_sub_word(pMinusOne.get(), 1) || !BN_sub_word(qMinusOne.get(), 1) ||
        !BN_mul(phi.get(), pMinusOne.get(), qMinusOne.get(), context.get()))
        return false;

    BigNum e;
    BigNum gcd = NewNumber();
    if (!gcd)
        return false;
    // Key generation has always said on the console what it is waiting for.
    const std::string drawing = platform::ToUtf8("随机产生一个与(p-1)*(q-1)互素的 e :");
    std::fwrite(drawing.data(), 1, drawing.size(), stdout);
    std::fflush(stdout);
    for (;;)
    {
        // p-1 ends in 0 and q-1 in 2, so their product is divisible by 2 and 5; an exponent that
        // is even or ends in 5 is therefore drawn again.
        const auto digits = RandomCandidate(5, 0, 1);
        if (!digits)
            return false;
        e = FromDecimal(*digits);
        if (!e || !BN_gcd(gcd.get(), e.get(), phi.get(), context.get()))
            return false;
        if (BN_is_one(gcd.get()))
            break;
    }
    // The inverse exists because the loop ended with a gcd of 1. Passing null makes the library
    // allocate the result, which d owns.
    BigNum d(BN_mod_inverse(nullptr, e.get(), phi.get(), context.get()));
    if (!d)
        return false;

    const auto publicKey = FormatKey(e.get(), n.get());
    const auto privateKey = FormatKey(d.get(), n.get());
    if (!publicKey || !privateKey)
        return false;
    // Both members change only after each step has succeeded, so a failure leaves the previous
    // pair in place.
    m_publicKey = *publicKey;
    m_privateKey = *privateKey;
    return true;
}

std::optional<std::string> RsaTextCipher::EncryptText(const std::string &plainText) const
{
    auto key = ParseKey(m_publicKey);
    BigNumContext context(BN_CTX_new());
    BigNum message = NewNumber();
    BigNum value = NewNumber();
    if (!key || !context || !message || !value)
        return std::nullopt;

    std::string cipherText;
    for (char byte : plainText)
    {
        const int signedByte = static_cast<signed char>(byte);
        // The sign travels in the marker and only the magnitude is encrypted. Negating as int lets
        // -128 become 128 without overflow.
        const BN_ULONG magnitude = static_cast<BN_ULONG>(signedByte < 0 ? -signedByte : signedByte);
        if (!BN_set_word(message.get(), magnitude) ||
            !BN_mod_exp(value.get(), message.get(), key->exponent.get(), key->modulus.get(), context.get()))
            return std::nullopt;
        auto digits = ToDecimal(value.get());
        if (!digits || digits->size() > 99)
            return std::nullopt;
        // With exponent 17 and modulus 3233, 'A' is 65 and encrypts to 2790, so its group is "1",
        // "04", "0972". A zero byte gives the value 0 and the group "1010".
        std::reverse(digits->begin(), digits->end());
        cipherText += signedByte < 0 ? '0' : '1';
        cipherText += static_cast<char>('0' + digits->size() / 10);
        cipherText += static_cast<char>('0' + digits->size() % 10);
        cipherText += *digits;
    }
    return cipherText;
}

std::optional<std::string> RsaTextCipher::DecryptText(const std::string &cipherText) const
{
    auto key = ParseKey(m_privateKey);
    BigNumContext context(BN_CTX_new());
    BigNum value = NewNumber();
    if (!key || !context || !value)
        return std::nullopt;

    std::string plainText;
    size_t i = 0;
    while (i < cipherText.size())
    {
        const char marker = cipherText[i];
        // The size test precedes substr and the indexing below, so a group cut off inside its head
        // is refused.
        if ((marker != '0' && marker != '1') || cipherText.size() - i < 3 || !AllDigits(cipherText.substr(i + 1, 2)))
            return std::nullopt;
        const size_t count = static_cast<size_t>((cipherText[i + 1] - '0') * 10 + (cipherText[i + 2] - '0'));
        // Three characters are known to remain, so the subtraction cannot wrap. A count of 0 is
        // refused because even the value 0 is written with one digit.
        if (count == 0 || cipherText.size() - i - 3 < count)
            return std::nullopt;
        std::string digits = cipherText.substr(i + 3, count);
        std::reverse(digits.begin(), digits.end());
        BigNum encrypted = FromDecimal(digits);
        if (!encrypted ||
            !BN_mod_exp(value.get(), encrypted.get(), key->exponent.get(), key->modulus.get(), context.get()))
            return std::nullopt;
        // The three lowest decimal digits carry the byte's magnitude.
        const BN_ULONG low = BN_mod_word(value.get(), 1000);
        // BN_mod_word reports failure as the largest word value, which no remainder of 1000 can
        // equal.
        if (low == static_cast<BN_ULONG>(-1))
            return std::nullopt;
        int byte = static_cast<int>(low);
        if (marker == '0')
            byte = -byte;
        // The mask turns a negative number back into its byte: marker '0' with 61 gives -61, and
        // -61 & 0xFF is 195. A wrong key may give up to 999, which is cut to its low eight bits.
        plainText += static_cast<char>(static_cast<unsigned char>(byte & 0xFF));
        i += 3 + count;
    }
    return plainText;
}
