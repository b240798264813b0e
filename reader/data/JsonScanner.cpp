/*
 * Moves one position forward through bytes it does not own. peek tells the kind of the next value
 * from its first byte; the read functions, enterObject, enterArray or skipValue then consume it.
 * m_levels holds one byte per open object or array, so nextMember and nextElement know which
 * closing bracket to expect and whether a comma is due. Syntax faults go through fail, whose flag
 * makes peek answer Invalid from then on. readString, readNumber and readWord trust the position
 * they start at, so peek must come first.
 */
#include "reader/data/JsonScanner.h"

#include "Platform/HexDigit.h"

#include <cstring>

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Only the pointer and size are taken. An offset outside the bytes becomes the end: 12 in a
// 10-byte text starts at 10, where peek answers Invalid.
JsonScanner::JsonScanner(const QByteArray &bytes, int offset)
    : m_data(bytes.constData()), m_size(bytes.size()), m_at(offset < 0 || offset > bytes.size() ? bytes.size() : offset)
{
}

// Answers false so that a caller can record the fault and leave in one statement.
bool JsonScanner::fail()
{
    m_failed = true;
    return false;
}

void JsonScanner::skipSpace()
{
    while (m_at < m_size && isSpace(m_data[m_at]))
        ++m_at;
}

int JsonScanner::offset()
{
    skipSpace();
    return m_at;
}

// Looks at one byte only, so "tru" still counts as Boolean here and is refused later by readWord.
// Reaching the end gives Invalid without setting m_failed; the caller decides whether that is a
// fault.
JsonScanner::Kind JsonScanner::peek()
{
    if (m_failed)
        return Kind::Invalid;
    skipSpace();
    if (m_at >= m_size)
        return Kind::Invalid;
    switch (m_data[m_at])
    {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
        return Kind::Boolean;
    case 'n':
        return Kind::Null;
    default:
        return m_data[m_at] == '-' || isDigit(m_data[m_at]) ? Kind::Number : Kind::Invalid;
    }
}

bool JsonScanner::enterObject()
{
    // The size is tested before the append, so 512 levels can be open at once and the 513th fails.
    if (peek() != Kind::Object || m_levels.size() >= kMostDepth)
        return fail();
    ++m_at;
    m_levels.append(static_cast<char>(kObjectLevel));
    return true;
}

bool JsonScanner::enterArray()
{
    if (peek() != Kind::Array || m_levels.size() >= kMostDepth)
        return fail();
    ++m_at;
    // Zero means neither flag is set: an array whose first element has not been reached.
    m_levels.append('\0');
    return true;
}

bool JsonScanner::nextItem(char closing)
{
    if (m_failed)
        return false;
    skipSpace();
    if (m_at >= m_size)
        return fail();
    // The end is tested before the comma, so an empty object or array closes at once and a last
    // item needs no comma after it.
    if (m_data[m_at] == closing)
    {
        ++m_at;
        m_levels.chop(1);
        return false;
    }
    // For [1,2] the first call finds the level not started and expects no comma; the second must
    // find one before the 2.
    if (m_levels.back() & kStartedLevel)
    {
        if (m_data[m_at] != ',')
            return fail();
        ++m_at;
    }
    m_levels.back() = static_cast<char>(m_levels.back() | kStartedLevel);
    return true;
}

bool JsonScanner::nextKey(QString &key)
{
    return nextMember(&key);
}

bool JsonScanner::nextKeyAmong(const QLatin1String *names, int count, int &index)
{
    index = -1;
    int start = 0;
    int end = 0;
    if (!nextMember(nullptr, &start, &end))
        return false;
    // start lies on the opening quote and end just past the closing one. A quoted "id" at 10 gives
    // end 14, key at 11 and size 2.
    const char *const key = m_data + start + 1;
    const int size = end - start - 2;
    const bool escaped = std::memchr(key, '\\', static_cast<size_t>(size)) != nullptr;
    QString decoded;
    // An escaped key cannot be compared byte by byte, so a second scanner decodes the quoted
    // slice. The slice is not copied; it points into the same bytes.
    if (escaped)
        JsonScanner(QByteArray::fromRawData(m_data + start, end - start)).readText(decoded);
    for (int at = 0; at < count && index < 0; ++at)
    {
        if (escaped ? decoded == names[at]
                    : size == names[at].size() && std::memcmp(key, names[at].data(), static_cast<size_t>(size)) == 0)
            index = at;
    }
    return true;
}

bool JsonScanner::nextMember(QString *key, int *quotedStart, int *quotedEnd)
{
    // A call outside an object answers false without marking a fault; so does the object's regular
    // end. failed() tells a fault from these.
    if (m_levels.isEmpty() || !(m_levels.back() & kObjectLevel) || !nextItem('}'))
        return false;
    if (peek() != Kind::String)
        return fail();
    // Taken after peek has skipped white space, so it is exactly the opening quote.
    if (quotedStart)
        *quotedStart = m_at;
    if (!readString(key))
        return fail();
    if (quotedEnd)
        *quotedEnd = m_at;
    skipSpace();
    if (m_at >= m_size || m_data[m_at] != ':')
        return fail();
    ++m_at;
    return true;
}

bool JsonScanner::nextElement()
{
    if (m_levels.isEmpty() || (m_levels.back() & kObjectLevel) || !nextItem(']'))
        return false;
    // A comma must be followed by a value, not the array's end.
    return peek() != Kind::Invalid || fail();
}

// Works in two passes: the first finds the closing quote and notes any backslash, the second
// decodes. A string without escapes is converted in one piece and skips the second pass.
bool JsonScanner::readString(QString *text)
{
    // At the opening quote.
    const int start = ++m_at;
    bool escaped = false;
    while (m_at < m_size && m_data[m_at] != '"')
    {
        // Unsigned, because UTF-8 bytes above 0x7F could be negative as char and would be refused
        // as control characters.
        const unsigned char c = static_cast<unsigned char>(m_data[m_at]);
        if (c < 0x20)
            return fail();
        // The byte after a backslash is stepped over unseen, so an escaped quote does not end the
        // string.
        if (c == '\\')
        {
            escaped = true;
            ++m_at;
            if (m_at >= m_size)
                return fail();
        }
        ++m_at;
    }
    if (m_at >= m_size)
        return fail();
    const int end = m_at++;
    if (!escaped)
    {
        if (text)
            *text = QString::fromUtf8(m_data + start, end - start);
        return true;
    }
    // Runs even when text is null, so a bad escape stops the scan in a skipped string too.
    QByteArray plain;
    QString decoded;
    // Plain bytes are gathered and converted together, since converting single bytes would break
    // multi-byte UTF-8 characters.
    const auto flush = [&plain, &decoded] {
        decoded += QString::fromUtf8(plain);
        plain.clear();
    };
    for (int at = start; at < end; ++at)
    {
        if (m_data[at] != '\\')
        {
            plain.append(m_data[at]);
            continue;
        }
        const char kind = m_data[++at];
        switch (kind)
        {
        case '"':
        case '\\':
        case '/':
            plain.append(kind);
            break;
        case 'b':
            plain.append('\b');
            break;
        case 'f':
            plain.append('\f');
            break;
        case 'n':
            plain.append('\n');
            break;
        case 'r':
            plain.append('\r');
            break;
        case 't':
            plain.append('\t');
            break;
        case 'u': {
            // at is on the "u" and the four digits must lie before end. With "u" at 2 and end at 7
            // the last digit is at 6, which fits; with end at 6 it fails.
            if (at + 4 >= end)
                return fail();
            int unit = 0;
            for (int digit = 1; digit <= 4; ++digit)
            {
                const int value = platform::HexDigitValue(m_data[at + digit]);
                if (value < 0)
                    return fail();
                unit = unit * 16 + value;
            }
            at += 4;
            // What came before must be added first to keep the order. Two escapes in a row add
            // their units side by side, so a surrogate pair forms one character.
            flush();
            decoded += QChar(static_cast<char16_t>(unit));
            break;
        }
        default:
            return fail();
        }
    }
    flush();
    if (text)
        *text = decoded;
    return true;
}

// Checks the form without converting, so no digit is lost. For -1.5e+3 it takes the sign, 1, the
// fraction 5, then the exponent's sign and 3; each digit run needs at least one digit.
bool JsonScanner::readNumber(QString *text)
{
    const int start = m_at;
    if (m_data[m_at] == '-')
        ++m_at;
    const auto digits = [this] {
        const int from = m_at;
        while (m_at < m_size && isDigit(m_data[m_at]))
            ++m_at;
        return m_at > from;
    };
    if (!digits())
        return fail();
    if (m_at < m_size && m_data[m_at] == '.')
    {
        ++m_at;
        if (!digits())
            return fail();
    }
    if (m_at < m_size && (m_data[m_at] == 'e' || m_data[m_at] == 'E'))
    {
        ++m_at;
        if (m_at < m_size && (m_data[m_at] == '+' || m_data[m_at] == '-'))
            ++m_at;
        if (!digits())
            return fail();
    }
    if (text)
        *text = QString::fromLatin1(m_data + start, m_at - start);
    return true;
}

bool JsonScanner::readWord(const char *word)
{
    const int length = static_cast<int>(std::strlen(word));
    // The remaining length is tested first so that the comparison stays inside the bytes.
    if (m_size - m_at < length || std::memcmp(m_data + m_at, word, static_cast<size_t>(length)) != 0)
        return fail();
    m_at += length;
    return true;
}

bool JsonScanner::readText(QString &text, Kind *kind)
{
    const Kind next = peek();
    if (kind)
        *kind = next;
    switch (next)
    {
    case Kind::String:
        return readString(&text);
    case Kind::Number:
        return readNumber(&text);
    case Kind::Boolean:
        // Chosen before readWord moves m_at. The word is checked afterwards, so text counts only
        // when the call answers true.
        text = QLatin1String(m_data[m_at] == 't' ? "true" : "false");
        return readWord(m_data[m_at] == 't' ? "true" : "false");
    case Kind::Null:
        text.clear();
        return readWord("null");
    case Kind::Object:
    case Kind::Array:
        text.clear();
        return skipValue();
    case Kind::Invalid:
        break;
    }
    return fail();
}

// Uses m_levels instead of recursion. For {"a":[1]} it enters the object, then the array, reads 1,
// closes both in the inner loop and returns once the depth is back where it began.
bool JsonScanner::skipValue()
{
    const int depth = m_levels.size();
    for (;;)
    {
        switch (peek())
        {
        case Kind::Object:
            if (!enterObject())
                return false;
            break;
        case Kind::Array:
            if (!enterArray())
                return false;
            break;
        case Kind::String:
            if (!readString(nullptr))
                return false;
            break;
        case Kind::Number:
            if (!readNumber(nullptr))
                return false;
            break;
        case Kind::Boolean:
            if (!readWord(m_data[m_at] == 't' ? "true" : "false"))
                return false;
            break;
        case Kind::Null:
            if (!readWord("null"))
                return false;
            break;
        case Kind::Invalid:
            return fail();
        }
        // Steps to the next member or element of the innermost level still open, closing those that end.
        while (m_levels.size() > depth)
        {
            const bool more = (m_levels.back() & kObjectLevel) ? nextMember(nullptr) : nextElement();
            // false from either call can mean an end or a fault. After an end the loop goes on
            // with the enclosing level.
            if (m_failed)
                return false;
            if (more)
                break;
        }
        // A plain value outside any newly opened level gets here at once, as the depth never
        // changed.
        if (m_levels.size() == depth)
            return true;
    }
}

bool JsonScanner::atEnd()
{
    skipSpace();
    return !m_failed && m_at >= m_size;
}
