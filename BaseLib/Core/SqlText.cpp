/*
 * Decides by scanning bytes whether a text may stand in an SQL statement as a name, as brackets or
 * as a literal. The plain tests hold the rules and answer yes or no; the overload with a reporter
 * and the Checked functions turn a refusal into an error text or an exception. SqlLiteral goes the
 * other way and makes a literal from a value, leaving the format to CExtendData::FormatSqlValue.
 * No state is kept between calls.
 */
#include "BaseLib/Core/SqlText.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"

namespace
{
constexpr std::size_t kMaxNameLength = 128;
constexpr int kMaxNameParts = 3;

bool IsAsciiLetter(unsigned char byte)
{
    // The underscore counts as a letter here, so a name may start with it.
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNamePart(const std::string &text, std::size_t begin, std::size_t end)
{
    // Refusing an empty part also refuses names such as "a..b", ".a" and "a.".
    if (begin >= end || IsDigit(text[begin]))
        return false;
    for (std::size_t at = begin; at < end; ++at)
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x81 && byte <= 0xFE)
        {
            // A double-byte character: its trail byte can be no quote, blank or separator.
            const auto trail = at + 1 < end ? static_cast<unsigned char>(text[at + 1]) : 0;
            // A lead byte at the end of the part has 0 as its trail and is refused here.
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
                return false;
            // Steps over the trail byte, which would otherwise be tested as a character of its
            // own.
            ++at;
        }
        else if (!IsAsciiLetter(byte) && !IsDigit(static_cast<char>(byte)) && byte != '$' && byte != '#')
            return false;
    }
    return true;
}

bool IsNumber(const std::string &text)
{
    // An optional sign, digits and at most one point: "-1.5", ".5" and "5." pass, while "1e5" and
    // a sign or point alone do not.
    std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; at < text.size(); ++at)
    {
        if (IsDigit(text[at]))
            digits = true;
        else if (text[at] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// From a quote at 'from': the position after the closing quote, or npos when the text never closes.
std::size_t QuotedEnd(const std::string &text, std::size_t from)
{
    for (std::size_t at = from + 1; at < text.size(); ++at)
    {
        if (text[at] != '\'')
            continue;
        // Two quotes in a row stand for one quote inside the text. In 'a''b' the pair at 2 and 3
        // is skipped, the quote at 5 closes, and the result is 6.
        if (at + 1 < text.size() && text[at + 1] == '\'')
            ++at;
        else
            return at + 1;
    }
    return std::string::npos;
}

bool IsEscapeLiteral(const std::string &text)
{
    for (const char *opening : {"{d'", "{t'", "{ts'"})
    {
        const std::string start(opening);
        if (text.compare(0, start.size(), start) != 0)
            continue;
        // Each opening ends in its quote, so the scan starts there. For {d'2024-01-02'} the
        // closing quote is at 13, the result is 14, and the brace at 14 must be the last of the 15
        // characters.
        const std::size_t end = QuotedEnd(text, start.size() - 1);
        if (end == std::string::npos || end + 1 != text.size() || text[end] != '}')
            return false;
        // Covers the characters between the quotes, 3 to 12 in that example. A doubled quote
        // passes QuotedEnd but is refused here.
        for (std::size_t at = start.size(); at + 2 < text.size(); ++at)
            if (!IsDigit(text[at]) && text[at] != '-' && text[at] != ':' && text[at] != ' ' && text[at] != '.')
                return false;
        return true;
    }
    return false;
}
} // namespace

bool IsSqlName(const std::string &name)
{
    if (name.size() > kMaxNameLength)
        return false;
    std::size_t begin = 0;
    for (int part = 0; part < kMaxNameParts; ++part)
    {
        // Splitting at a '.' byte cuts no accepted double-byte character, because an accepted
        // trail byte is 0x40 or higher and '.' is below that.
        const std::size_t dot = name.find('.', begin);
        const std::size_t end = dot == std::string::npos ? name.size() : dot;
        if (!IsNamePart(name, begin, end))
            return false;
        if (dot == std::string::npos)
            return true;
        begin = dot + 1;
    }
    // Reached when a third part is still followed by a dot, as in "a.b.c.d".
    return false;
}

namespace
{
std::string RefusedName(const std::string &name)
{
    return FormatText("不合法的数据库对象名称：%s", name.c_str());
}
} // namespace

bool IsSqlName(const std::string &name, CBase &reporter)
{
    if (IsSqlName(name))
        return true;
    reporter.SetErrorMessage(RefusedName(name));
    return false;
}

// Returns the argument itself, not a copy, so a result obtained from a temporary must be used
// within the same expression.
const std::string &CheckedSqlName(const std::string &name)
{
    if (!IsSqlName(name))
        throw CThrow(-1, RefusedName(name));
    return name;
}

const std::string &CheckedSqlBrackets(const std::string &brackets)
{
    // Looks at the characters only, so "((" alone passes, as does an empty text.
    if (brackets.find_first_not_of("() ") != std::string::npos)
        throw CThrow(-1, FormatText("条件的括号不合法：%s", brackets.c_str()));
    return brackets;
}

std::string SqlLiteral(char fieldType, const std::string &value)
{
    // The formatter works on a copy, which leaves the original value for the error text.
    std::string literal = value;
    if (CExtendData::FormatSqlValue(fieldType, literal) != 0)
        throw CThrow(-1, FormatText("值 %s 不符合字段类型 %c", value.c_str(), fieldType));
    return literal;
}

bool IsSqlLiteral(const std::string &text)
{
    if (text.empty())
        return false;
    if (text == "NULL" || text == "null")
        return true;
    // The closing quote must be the last character: for 'a' OR 1 the quoted part ends at 3, short
    // of the end, and the text is refused.
    if (text[0] == '\'')
        return QuotedEnd(text, 0) == text.size();
    if (text[0] == '{')
        return IsEscapeLiteral(text);
    return IsNumber(text);
}
