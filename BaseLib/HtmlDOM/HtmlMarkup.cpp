/*
 * Escapes text for markup and, in the other direction, finds one attribute in the first start tag
 * by a single left-to-right scan. EncodeEntities is AppendEncoded with quotes on, and
 * AttributeFromStartTag passes the raw value it cut out through DecodeEntities. The functions
 * share no state.
 */
#include "BaseLib/HtmlDOM/HtmlMarkup.h"

#include "BaseLib/Core/NoCaseCompare.h"

#include <cctype>

namespace htmlmarkup
{
// Adds to out without clearing it. Each input character is looked at once, so the ampersand of an
// entity just written is not encoded again.
void AppendEncoded(std::string &out, std::string_view text, bool quotes)
{
    for (const char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
}

std::string EncodeEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEncoded(out, text, true);
    return out;
}

std::string DecodeEntities(const std::string &text)
{
    static const char *const kEntities[][2] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
    std::string result;
    result.reserve(text.size());
    // Decoded output is not scanned again, so &amp;lt; becomes &lt; and not a bare less-than sign.
    // An ampersand that starts none of the four entities is copied as it stands.
    for (std::size_t at = 0; at < text.size();)
    {
        bool replaced = false;
        if (text[at] == '&')
            for (const auto &entity : kEntities)
            {
                const std::string_view code(entity[0]);
                if (text.compare(at, code.size(), code) == 0)
                {
                    result += entity[1];
                    at += code.size();
                    replaced = true;
                    break;
                }
            }
        if (!replaced)
            result += text[at++];
    }
    return result;
}

namespace
{
bool IsBlank(char c)
{
    // isspace is undefined for negative values, which bytes of non-ASCII text can have where char
    // is signed; hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

bool AttributeFromStartTag(const std::string &markup, const std::string &name, std::string &value)
{
    std::size_t at = markup.find('<');
    if (at == std::string::npos || name.empty())
        return false;
    ++at;
    // The tag name.
    while (at < markup.size() && !IsBlank(markup[at]) && markup[at] != '>' && markup[at] != '/')
        ++at;
    while (at < markup.size())
    {
        while (at < markup.size() && (IsBlank(markup[at]) || markup[at] == '/'))
            ++at;
        if (at >= markup.size() || markup[at] == '>')
            return false;
        const std::size_t nameStart = at;
        // The name may come out empty when the text starts with an equals sign, but that sign is
        // then consumed below, so the outer loop still moves forward.
        while (at < markup.size() && !IsBlank(markup[at]) && markup[at] != '=' && markup[at] != '>' &&
               markup[at] != '/')
            ++at;
        const std::string attribute = markup.substr(nameStart, at - nameStart);
        while (at < markup.size() && IsBlank(markup[at]))
            ++at;
        std::string found;
        if (at < markup.size() && markup[at] == '=')
        {
            ++at;
            while (at < markup.size() && IsBlank(markup[at]))
                ++at;
            if (at < markup.size() && (markup[at] == '"' || markup[at] == '\''))
            {
                // Up to the matching quote everything belongs to the value, including blanks, >
                // and the other kind of quote. Without a closing quote the search ends with false.
                const char quote = markup[at];
                const std::size_t end = markup.find(quote, at + 1);
                if (end == std::string::npos)
                    return false;
                found = markup.substr(at + 1, end - at - 1);
                at = end + 1;
            }
            else
            {
                const std::size_t start = at;
                // A slash does not end an unquoted value, so src=a/b.gif gives a/b.gif.
                while (at < markup.size() && !IsBlank(markup[at]) && markup[at] != '>')
                    ++at;
                found = markup.substr(start, at - start);
            }
        }
        // The first match wins and later duplicates are not reached. A bare name arrives here with
        // found empty, which still counts as present.
        if (EqualsNoCase(attribute, name))
        {
            value = DecodeEntities(found);
            return true;
        }
    }
    return false;
}
} // namespace htmlmarkup
