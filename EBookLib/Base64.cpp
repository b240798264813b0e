#include "EBookLib/Base64.h"

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Groups of 4 characters between two line breaks.
constexpr size_t kGroupsPerLine = 19;

unsigned SixBits(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

} // namespace

std::string Base64Encode(const unsigned char *bytes, size_t length)
{
    std::string text;
    if (!bytes || length == 0)
        return text;
    text.reserve(length / 3 * 4 + 4 + length / 57 * 2);
    size_t groups = 0;
    size_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        const unsigned value = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | unsigned(bytes[i + 2]);
        text += kAlphabet[(value >> 18) & 0x3F];
        text += kAlphabet[(value >> 12) & 0x3F];
        text += kAlphabet[(value >> 6) & 0x3F];
        text += kAlphabet[value & 0x3F];
        if (++groups % kGroupsPerLine == 0)
            text += "\r\n";
    }
    const size_t rest = length - i;
    if (rest == 1)
    {
        const unsigned value = unsigned(bytes[i]) << 16;
        text += kAlphabet[(value >> 18) & 0x3F];
        text += kAlphabet[(value >> 12) & 0x3F];
        text += "==";
    }
    else if (rest == 2)
    {
        const unsigned value = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8);
        text += kAlphabet[(value >> 18) & 0x3F];
        text += kAlphabet[(value >> 12) & 0x3F];
        text += kAlphabet[(value >> 6) & 0x3F];
        text += '=';
    }
    return text;
}

std::string Base64Decode(const char *text, size_t length)
{
    std::string bytes;
    if (!text)
        return bytes;
    bytes.reserve(length / 4 * 3 + 3);
    size_t i = 0;
    while (i < length)
    {
        if (text[i] == '\r' || text[i] == '\n')
        {
            ++i;
            continue;
        }
        const size_t available = length - i;
        if (available < 2)
            break;
        const char c0 = text[i];
        const char c1 = text[i + 1];
        const char c2 = available > 2 ? text[i + 2] : '=';
        const char c3 = available > 3 ? text[i + 3] : '=';
        const unsigned value = (SixBits(c0) << 18) | (SixBits(c1) << 12) | (SixBits(c2) << 6) | SixBits(c3);
        bytes += static_cast<char>((value >> 16) & 0xFF);
        if (c2 != '=')
            bytes += static_cast<char>((value >> 8) & 0xFF);
        if (c3 != '=')
            bytes += static_cast<char>(value & 0xFF);
        i += available > 4 ? 4 : available;
    }
    return bytes;
}
