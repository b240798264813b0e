/*
 * Splits, joins, pads and converts byte strings. The functions share small building blocks:
 * JoinString goes through JoinStringByText, both pad functions leave cutting to Cut, and
 * CreateGuidString uses BytesToHex, which writes through ByteToHex. The code keeps no changing
 * state of its own, only constant tables, so the calls need no particular order. Lengths and
 * widths count bytes, and the loops over GBK text step over a double-byte character as a pair.
 */
#include "BaseLib/BaseClass/BaseFunctionText.h"

#include "Platform/Guid.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

// Highest GB2312 code of each initial, in code order; codes from 0xB0A1 up to the first limit are 'A'.
struct PinyinRange
{
    unsigned limit;
    char letter;
};

const PinyinRange kPinyinRanges[] = {
    {45252, 'A'}, {45760, 'B'}, {46317, 'C'}, {46825, 'D'}, {47009, 'E'}, {47296, 'F'}, {47613, 'G'}, {48118, 'H'},
    {49061, 'J'}, {49323, 'K'}, {49895, 'L'}, {50370, 'M'}, {50613, 'N'}, {50621, 'O'}, {50905, 'P'}, {51386, 'Q'},
    {51445, 'R'}, {52217, 'S'}, {52697, 'T'}, {52979, 'W'}, {53688, 'X'}, {54480, 'Y'},
};
constexpr unsigned kFirstPinyinCode = 45217;

// Returns the letter of the first range whose limit is not below the code, so the table must stay
// sorted by limit. 45252 still gives 'A', 45253 gives 'B'; codes under 45217 or above 54480 give
// 'Z'.
char PinyinInitial(unsigned code)
{
    if (code < kFirstPinyinCode)
        return 'Z';
    for (const PinyinRange &range : kPinyinRanges)
    {
        if (code <= range.limit)
            return range.letter;
    }
    return 'Z';
}

// Needs a text longer than the width, which both pad functions check first; otherwise the
// subtraction for 'L' would wrap round and the whole text would go. "abcde" at width 3 becomes
// "cde" with 'L' and "abc" with 'R'. A negative width counts as 0.
void Cut(std::string &text, int width, char cut)
{
    const size_t keep = width < 0 ? 0 : static_cast<size_t>(width);
    if (cut == 'L')
        text.erase(0, text.size() - keep);
    else if (cut == 'R')
        text.resize(keep);
}

const char kHexDigits[] = "0123456789abcdef";

} // namespace

int SplitString(const char *text, int length, char separator, std::vector<std::string> &list)
{
    list.clear();
    if (text == nullptr || length < 1)
        return 0;
    std::string entry;
    // "a,,b," gives "a", "" and "b"; a lone "," gives one empty entry.
    for (int i = 0; i < length; ++i)
    {
        if (text[i] == separator)
        {
            list.push_back(entry);
            entry.clear();
        }
        else
        {
            entry += text[i];
        }
    }
    // Without a closing separator the last entry is still waiting in the buffer; with one it has
    // already been pushed.
    if (text[length - 1] != separator)
        list.push_back(entry);
    return static_cast<int>(list.size());
}

std::vector<std::string> SplitKeepingEmpty(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        // After a closing separator start equals the text size, a position substr accepts, and the
        // next round adds the final empty piece.
        start = end + 1;
    }
}

int SplitStringByText(const char *text, int length, const char *separator, std::vector<std::string> &list)
{
    list.clear();
    if (text == nullptr || length < 1)
        return 0;
    const std::string_view whole(text, static_cast<size_t>(length));
    if (separator == nullptr || *separator == '\0')
    {
        list.emplace_back(whole);
        return 1;
    }
    const std::string_view mark(separator);
    size_t start = 0;
    size_t found = whole.find(mark);
    if (found == std::string_view::npos)
    {
        list.emplace_back(whole);
        return 1;
    }
    while (found != std::string_view::npos)
    {
        list.emplace_back(whole.substr(start, found - start));
        start = found + mark.size();
        // A separator at the very end stops the loop before an empty tail is added: "a--b--" split
        // at "--" gives "a" and "b".
        if (start >= whole.size())
            break;
        // The tail is added once, when no further separator follows; the loop then ends on the
        // same npos.
        found = whole.find(mark, start);
        if (found == std::string_view::npos)
            list.emplace_back(whole.substr(start));
    }
    return static_cast<int>(list.size());
}

void JoinString(const std::vector<std::string> &list, char separator, std::string &text)
{
    JoinStringByText(list, std::string(1, separator), text);
}

void JoinStringByText(const std::vector<std::string> &list, const std::string &separator, std::string &text)
{
    // Built apart from the out text, so the caller may pass an entry of the list or the separator
    // itself as the target.
    std::string joined;
    for (const std::string &entry : list)
    {
        // The test looks at the joined text, not at the position in the list: "", "a", "", "b"
        // with ',' becomes "a,,b".
        if (!joined.empty())
            joined += separator;
        joined += entry;
    }
    text = std::move(joined);
}

void PadTextLeft(std::string &text, int width, char fill, char cut)
{
    // "7" at width 3 with fill '0' becomes "007"; a text of exactly the width is left alone.
    const int length = static_cast<int>(text.size());
    if (length < width)
        text.insert(0, static_cast<size_t>(width - length), fill);
    else if (length > width)
        Cut(text, width, cut);
}

void PadTextRight(std::string &text, int width, char fill, char cut)
{
    const int length = static_cast<int>(text.size());
    if (length < width)
        text.append(static_cast<size_t>(width - length), fill);
    else if (length > width)
        Cut(text, width, cut);
}

void GetPinyinInitials(const std::string &text, std::string &initials)
{
    initials.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80)
        {
            initials += static_cast<char>(byte);
            continue;
        }
        // A lead byte with no partner at the end of the text is dropped.
        if (i + 1 >= text.size())
            break;
        // The lead byte is the high half: 0xB0 0xA1 is 176 * 256 + 161 = 45217, the first code of
        // 'A'.
        const unsigned code = byte * 256u + static_cast<unsigned char>(text[i + 1]);
        initials += PinyinInitial(code);
        ++i;
    }
}

void ToFullWidth(std::string &text)
{
    std::string result;
    result.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte <= 0x7E)
        {
            // 'A' (0x41) becomes 0xA3 0xC1, and a space becomes 0xA3 0xA0.
            result += static_cast<char>(0xA3);
            result += static_cast<char>(byte + 0x80);
        }
        else if (byte >= 0x80 && i + 1 < text.size())
        {
            // An existing double-byte character is copied as a pair, so that a second byte in the
            // ASCII range is not widened by mistake.
            result += text[i];
            result += text[++i];
        }
        else
        {
            // Reached by 0x7F and by a high byte that ends the text.
            result += text[i];
        }
    }
    text = std::move(result);
}

void ToHalfWidth(std::string &text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 || i + 1 >= text.size())
        {
            result += text[i];
            continue;
        }
        const unsigned char second = static_cast<unsigned char>(text[i + 1]);
        // 0xA3 0xC1 goes back to 'A'. The lower bound 0xA0 keeps the results at 0x20 or above, so
        // control characters do not arise here.
        if (byte == 0xA3 && second >= 0xA0)
        {
            result += static_cast<char>(second - 0x80);
        }
        else
        {
            result += text[i];
            result += text[i + 1];
        }
        ++i;
    }
    text = std::move(result);
}

std::string FormatByteSize(int64_t size)
{
    constexpr int64_t kKilo = 1024;
    constexpr int64_t kMega = kKilo * 1024;
    constexpr int64_t kGiga = kMega * 1024;
    constexpr int64_t kTera = kGiga * 1024;
    char buffer[64];
    // The unit is chosen before rounding: 1536 gives "1.50 KB", while 1048575 is still below a
    // megabyte and gives "1024.00 KB". Negative sizes end in the Byte branch.
    if (size >= kTera)
        std::snprintf(buffer, sizeof buffer, "%-.2f TB", static_cast<double>(size) / static_cast<double>(kTera));
    else if (size >= kGiga)
        std::snprintf(buffer, sizeof buffer, "%-.2f GB", static_cast<double>(size) / static_cast<double>(kGiga));
    else if (size >= kMega)
        std::snprintf(buffer, sizeof buffer, "%-.2f MB", static_cast<double>(size) / static_cast<double>(kMega));
    else if (size < kKilo)
        std::snprintf(buffer, sizeof buffer, "%" PRId64 " Byte", size);
    else
        std::snprintf(buffer, sizeof buffer, "%-.2f KB", static_cast<double>(size) / static_cast<double>(kKilo));
    return buffer;
}

void CreateGuidString(std::string &text)
{
    text.clear();
    platform::Guid guid;
    if (!platform::NewGuid(guid))
        return;
    // Room for two digits for each of 16 bytes and the closing zero; BytesToHex does not check the
    // space.
    char buffer[33];
    BytesToHex(buffer, guid.data(), static_cast<int>(guid.size()));
    text = buffer;
}

void ByteToHex(char *buffer, unsigned char byte)
{
    buffer[0] = kHexDigits[byte >> 4];
    buffer[1] = kHexDigits[byte & 0x0F];
    buffer[2] = '\0';
}

void BytesToHex(char *buffer, const unsigned char *bytes, int count)
{
    for (int i = 0; i < count; ++i)
        ByteToHex(buffer + 2 * i, bytes[i]);
    // The zero behind each pair is overwritten by the next pair, so this line matters for a count
    // below 1, where it makes the text empty.
    buffer[count > 0 ? 2 * count : 0] = '\0';
}

void HexToBytes(unsigned char *buffer, const char *hex, int length)
{
    if (buffer == nullptr || hex == nullptr || length < 0 || length % 2 != 0)
        return;
    for (int i = 0; i < length / 2; ++i)
    {
        // The pair gets its own zero byte because strtol would otherwise read on into the
        // following digits. "2fa0" gives 0x2F and 0xA0; a pair such as "zz" gives 0.
        const char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
        buffer[i] = static_cast<unsigned char>(std::strtol(pair, nullptr, 16));
    }
}
