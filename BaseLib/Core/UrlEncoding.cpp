/*
 * Turns bytes into percent escapes and back, and converts between the ANSI code page and UTF-8
 * through the platform helpers. Both decoders split the text at '%' and read the start of each
 * piece as the escape and its remainder as plain text. UrlDecode and UrlDecodeToBuffer yield raw
 * bytes without conversion, while UnescapeText gathers what follows the first '%' as UTF-8 and
 * converts it to ANSI in one go. The host address lookup stands apart from the rest.
 */
#include "BaseLib/Core/UrlEncoding.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/CodePage.h"
#include "Platform/HexDigit.h"

namespace
{
// The pieces after the first '%': empty pieces between two '%' stay, a trailing empty one does not.
std::vector<std::string> PiecesAfterPercent(const std::string &rest)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // For "41b%%42" the pieces are "41b", "" and "42". A '%' at the very end moves start to
    // rest.size(), which ends the loop without a further piece.
    while (start < rest.size())
    {
        const std::size_t end = rest.find('%', start);
        if (end == std::string::npos)
        {
            pieces.push_back(rest.substr(start));
            break;
        }
        pieces.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Reads up to `count` leading hexadecimal digits; digitsRead tells how many were.
unsigned ReadHex(const std::string &text, std::size_t from, std::size_t count, std::size_t &digitsRead)
{
    unsigned value = 0;
    digitsRead = 0;
    // "4G" with count 2 gives the value 4 and digitsRead 1, as reading stops at the first
    // character that is no hexadecimal digit.
    while (digitsRead < count && from + digitsRead < text.size())
    {
        const int digit = platform::HexDigitValue(text[from + digitsRead]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned>(digit);
        ++digitsRead;
    }
    return value;
}

void DecodeInto(const char *text, std::string &out)
{
    out.clear();
    if (text == nullptr)
        return;
    const std::string source(text);
    const std::size_t first = source.find('%');
    if (first == std::string::npos)
    {
        out = source;
        return;
    }
    // Text before the first '%' is taken over as it is; a '+' stays a '+' and does not become a
    // space.
    out = source.substr(0, first);
    for (const std::string &piece : PiecesAfterPercent(source.substr(first + 1)))
    {
        if (piece.empty())
            continue;
        // One character is too short for an escape, so it is kept and only its '%' is lost: "a%4"
        // becomes "a4".
        if (piece.size() == 1)
        {
            out += piece;
            continue;
        }
        std::size_t digits = 0;
        const unsigned value = ReadHex(piece, 0, 2, digits);
        // For the piece "41bc" the value is 0x41, so 'A' is written and "bc" follows as plain
        // text.
        out.push_back(static_cast<char>(value));
        out += piece.substr(2);
    }
}

void AppendAnsiAsUtf8(const std::string &ansi, std::string &utf8)
{
    // Converted into a separate string, so that a failed conversion leaves utf8 as it was.
    std::string converted;
    if (platform::AnsiToUtf8(ansi, converted))
        utf8 += converted;
}

void AppendUtf16Unit(unsigned unit, std::string &utf8)
{
    std::string converted;
    const std::u16string wide(1, static_cast<char16_t>(unit));
    if (platform::Utf16ToUtf8(wide, converted))
        utf8 += converted;
}
} // namespace

void UrlEncode(const void *data, std::int32_t length, std::string &out)
{
    static const char kDigits[] = "0123456789abcdef";
    out.clear();
    const auto *bytes = static_cast<const unsigned char *>(data);
    // A null pointer or a length of zero or less gives an empty result.
    for (std::int32_t i = 0; bytes != nullptr && i < length; ++i)
    {
        const unsigned char byte = bytes[i];
        // strchr also finds the terminating zero of its list, but a zero byte has already been
        // caught by the first test.
        const bool escape = byte < 0x20 || byte >= 0x80 || std::strchr(" %&'\\+/=><#", byte) != nullptr;
        if (!escape)
        {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        // '/' is 0x2F: the high half gives '2' and the low half 'f', so "%2f" is written.
        out.push_back('%');
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
}

void UrlEncodeText(const char *text, std::string &out)
{
    UrlEncode(text, text == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(text)), out);
}

void UrlEncodeUtf8(const char *text, std::string &out)
{
    out.clear();
    if (text == nullptr || *text == '\0')
        return;
    std::string utf8;
    if (!platform::AnsiToUtf8(text, utf8))
        return;
    UrlEncode(utf8.data(), static_cast<std::int32_t>(utf8.size()), out);
}

void UrlDecode(const char *text, std::string &out)
{
    DecodeInto(text, out);
}

void UrlDecodeToBuffer(const char *text, std::unique_ptr<unsigned char[]> &buffer, std::int32_t &length)
{
    buffer.reset();
    length = 0;
    if (text == nullptr || *text == '\0')
        return;
    std::string decoded;
    DecodeInto(text, decoded);
    // Decoding never lengthens the text, since each output byte uses up at least one input byte;
    // strlen(text) plus one for the zero is therefore enough room.
    buffer = std::make_unique<unsigned char[]>(std::strlen(text) + 1);
    std::memcpy(buffer.get(), decoded.data(), decoded.size());
    buffer[decoded.size()] = 0;
    // The length is needed beside the terminating zero, because a decoded "%00" puts a zero inside
    // the data.
    length = static_cast<std::int32_t>(decoded.size());
}

void UnescapeText(const char *text, std::string &out)
{
    out.clear();
    if (text == nullptr)
        return;
    const std::string source(text);
    const std::size_t first = source.find('%');
    if (first == std::string::npos)
    {
        out = source;
        return;
    }
    std::string utf8;
    for (const std::string &piece : PiecesAfterPercent(source.substr(first + 1)))
    {
        std::size_t digits = 0;
        // In a piece such as "u0041x" the four digits give the unit 0x41, which becomes 'A', and
        // "x" follows as plain text.
        if (piece.size() >= 5 && piece[0] == 'u')
        {
            const unsigned unit = ReadHex(piece, 1, 4, digits);
            if (digits > 0)
            {
                AppendUtf16Unit(unit, utf8);
                AppendAnsiAsUtf8(piece.substr(5), utf8);
            }
            else if (piece.size() > 5)
                AppendAnsiAsUtf8(piece, utf8);
            continue;
        }
        if (piece.empty())
            continue;
        if (piece.size() == 1)
        {
            AppendAnsiAsUtf8(piece, utf8);
            continue;
        }
        const unsigned value = ReadHex(piece, 0, 2, digits);
        if (digits == 0)
        {
            if (piece.size() > 2)
                AppendAnsiAsUtf8(piece, utf8);
            continue;
        }
        // The byte goes in unconverted, because one UTF-8 character may be spread over several
        // pieces, as in "%C3%A9"; only the joined bytes can be converted.
        utf8.push_back(static_cast<char>(value));
        AppendAnsiAsUtf8(piece.substr(2), utf8);
    }
    std::string ansi;
    Utf8ToAnsi(utf8.c_str(), static_cast<std::int32_t>(utf8.size()), ansi);
    // The text before the first '%' was ANSI from the start and bypasses the conversion. If the
    // rest does not convert, ansi is empty and only this prefix remains.
    out = source.substr(0, first) + ansi;
}

std::int32_t AnsiToUtf8(const char *source, std::int32_t length, char *destination, std::int32_t size)
{
    if (destination == nullptr || size <= 0)
        return 0;
    std::memset(destination, 0, static_cast<std::size_t>(size));
    if (source == nullptr)
        return 0;
    const std::size_t count = length < 0 ? std::strlen(source) : static_cast<std::size_t>(length);
    std::string utf8;
    if (count == 0 || !platform::AnsiToUtf8(std::string_view(source, count), utf8))
        return 0;
    // One byte stays for the terminating zero.
    if (utf8.size() >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(destination, utf8.data(), utf8.size());
    return static_cast<std::int32_t>(utf8.size());
}

void Utf8ToAnsi(const char *source, std::int32_t length, std::string &out)
{
    out.clear();
    if (source == nullptr)
        return;
    const std::size_t count = length < 0 ? std::strlen(source) : static_cast<std::size_t>(length);
    if (!platform::Utf8ToAnsi(std::string_view(source, count), out))
        out.clear();
}

void GetLocalHostAddress(std::string &out, bool padded)
{
    char name[257] = {};
    // Only 256 of the 257 bytes are offered, so the last one stays zero and the name is terminated
    // even if it fills the rest.
    if (::gethostname(name, 256) != 0)
        return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return;
    // The AF_INET hint limits the results to IPv4, which is what makes this cast valid.
    const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    // s_addr is in network byte order, so bytes[0] is the first number of the dotted text on any
    // machine.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&address->sin_addr.s_addr);
    char text[32];
    // With padded, 7 is written as 007. bytes points into the found list, so the text must be made
    // before freeaddrinfo.
    std::snprintf(text, sizeof text, padded ? "%03u.%03u.%03u.%03u" : "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2],
                  bytes[3]);
    ::freeaddrinfo(found);
    out = text;
}
