/*
 * Decides byte by byte whether a text may stand as a table or column name in SQL. IsSqlIdentifier
 * splits it at the dot and tests each side with IsNamePart; RequireSqlIdentifier turns a refusal
 * into an exception.
 */
#include "BaseLib/Database/OdbcIdentifiers.h"

#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Throw.h"

namespace
{
bool IsAsciiLetter(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_';
}

bool IsNamePart(const std::string &text, std::size_t begin, std::size_t end)
{
    if (begin >= end || (text[begin] >= '0' && text[begin] <= '9'))
        return false;
    for (std::size_t at = begin; at < end; ++at)
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x81 && byte <= 0xFE)
        {
            // A double-byte character: its trail byte can be no quote, space or separator.
            const auto trail = at + 1 < end ? static_cast<unsigned char>(text[at + 1]) : 0;
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
                return false;
            // Step over the trail byte too, or it would be tested as a character of its own.
            ++at;
        }
        else if (!IsAsciiLetter(byte) && !(byte >= '0' && byte <= '9') && byte != '$' && byte != '#')
            return false;
    }
    return true;
}
} // namespace

bool IsSqlIdentifier(const std::string &text)
{
    if (text.size() > 128)
        return false;
    // A plain byte search is enough, since '.' is 0x2E and trail bytes start at 0x40. "dbo.T_USER"
    // is tested as "dbo" and "T_USER"; "a.b.c" and ".T" are refused.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return IsNamePart(text, 0, text.size());
    return text.find('.', dot + 1) == std::string::npos && IsNamePart(text, 0, dot) &&
           IsNamePart(text, dot + 1, text.size());
}

void RequireSqlIdentifier(const std::string &text)
{
    if (!IsSqlIdentifier(text))
        throw CThrow(-1, FormatText("不合法的数据库对象名称：%s", text.c_str()));
}
