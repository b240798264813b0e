/*
 * Takes an http or https address apart and composes it again from the parts. SplitURL does the
 * strict work and reports refusal; SetURL clears the object, calls it, then divides the resulting
 * object text into directory, file name and query, and ParseQuery turns the query into name/value
 * pairs. The pairs and the query text are separate state after that: the composing methods read
 * the text, the parameter getters read the pairs. The constructors end in SetURL and drop its
 * answer, so a caller that must know whether the address split calls SetURL itself or looks for an
 * empty server.
 */
#include "BaseLib/HttpClient/URLInfo.h"

#include <cstring>

#include "BaseLib/BaseClass/BaseFunctionPath.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "Platform/AsciiCase.h"

namespace
{
// Empty pieces at the front and in the middle are kept, but one after the last separator is
// dropped: "a&&b" gives "a", "", "b", while "a=" gives just "a". An empty text gives no pieces.
// The start can reach the text's size, never pass it, so the search position stays valid.
std::vector<std::string> SplitKeepingInnerEmpty(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
        {
            if (start < text.size())
                pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Keeps ASCII letters, digits and underscore, plus bytes from 0x80 up so that multi-byte
// characters survive whole. The cast matters: with a signed char those high bytes would compare as
// negative and be dropped.
std::string FilterParameterName(const std::string &name)
{
    std::string kept;
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '_' || byte >= 0x80)
            kept.push_back(c);
    }
    return kept;
}
} // namespace

bool SplitURL(const std::string &url, std::string &scheme, std::string &server, std::uint16_t &port,
              std::string &object, std::string *userName, std::string *password)
{
    std::size_t begin = 0;
    while (begin < url.size() && (url[begin] == ' ' || url[begin] == '\t'))
        ++begin;
    const std::size_t schemeEnd = url.find("://", begin);
    if (schemeEnd == std::string::npos)
        return false;
    std::string foundScheme = platform::LowerAscii(url.substr(begin, schemeEnd - begin));
    if (foundScheme != "http" && foundScheme != "https")
        return false;
    const std::size_t authorityStart = schemeEnd + 3;
    // The authority ends at the first of these three characters, so an '@' or ':' further on, in a
    // path or query, is not taken for credentials or a port.
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    std::string user;
    std::string secret;
    // The last '@' ends the credentials and the first ':' inside them ends the user name. In
    // "u:p@q:r@host" the user is "u", the password "p@q:r" and the server "host".
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
    {
        const std::string credentials = authority.substr(0, at);
        authority.erase(0, at + 1);
        const std::size_t colon = credentials.find(':');
        user = credentials.substr(0, colon);
        if (colon != std::string::npos)
            secret = credentials.substr(colon + 1);
    }
    std::uint16_t foundPort = foundScheme == "https" ? 443 : 80;
    const std::size_t colon = authority.rfind(':');
    // A ']' after the last colon means the colon lies inside a bracketed IPv6 address: "[::1]" has
    // no port, "[::1]:8080" has port 8080. The brackets stay in the server text.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    {
        const std::string digits = authority.substr(colon + 1);
        authority.erase(colon);
        // A colon with nothing after it, as in "host:", keeps the scheme's default port.
        if (!digits.empty())
        {
            unsigned long value = 0;
            for (const char c : digits)
            {
                if (c < '0' || c > '9')
                    return false;
                value = value * 10 + static_cast<unsigned long>(c - '0');
                // Testing after each digit keeps the value from overflowing on long input: "80800"
                // passes as 8080 and is refused at the fifth digit. Leading zeros do no harm.
                if (value > 65535)
                    return false;
            }
            if (value == 0)
                return false;
            foundPort = static_cast<std::uint16_t>(value);
        }
    }
    if (authority.empty())
        return false;
    std::string rest = url.substr(authorityEnd);
    const std::size_t hash = rest.find('#');
    if (hash != std::string::npos)
        rest.erase(hash);
    if (rest.empty() || rest[0] != '/')
        rest.insert(0, "/");
    // The out parameters are written here, after the last check, so a refused address leaves the
    // caller's values untouched.
    scheme = foundScheme;
    server = authority;
    port = foundPort;
    object = rest;
    if (userName != nullptr)
        *userName = user;
    if (password != nullptr)
        *password = secret;
    return true;
}

CURLInfo::CURLInfo(const std::string &url)
{
    SetURL(url);
}

// Goes through Format(), so the base's query and credentials play no part in the resolution.
CURLInfo::CURLInfo(const CURLInfo &base, const std::string &relative) : CURLInfo(base.Format(), relative)
{
}

CURLInfo::CURLInfo(const std::string &reference, const std::string &relative)
{
    std::string resolved = relative;
    // A full address stands for itself; only a path is resolved against the reference.
    if (relative.find("://") == std::string::npos)
        ResolveRelativePath(resolved, reference);
    SetURL(resolved);
}

// Leaves the port alone; SetURL assigns it on both of its ways out.
void CURLInfo::Clear()
{
    m_password.clear();
    m_userName.clear();
    m_object.clear();
    m_parameters.RemoveAll();
    m_query.clear();
    m_fileName.clear();
    m_directory.clear();
    m_scheme.clear();
    m_server.clear();
}

bool CURLInfo::SetURL(const std::string &url)
{
    // The clearing has to come first: ParseQuery appends, so pairs of an earlier address would
    // otherwise remain.
    Clear();
    std::uint16_t port = 80;
    if (!SplitURL(url, m_scheme, m_server, port, m_object, &m_userName, &m_password))
    {
        m_scheme = "http";
        m_port = 80;
        return false;
    }
    m_port = port;
    std::string path = m_object;
    const std::size_t question = m_object.find('?');
    if (question != std::string::npos)
    {
        m_query = m_object.substr(question + 1);
        path = m_object.substr(0, question);
    }
    ParseQuery();
    // The split is at the last slash, which the directory keeps: "/a/b.htm?x=1" gives directory
    // "/a/", file name "b.htm" and query "x=1". A path ending in a slash has an empty file name.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        m_fileName = path;
    else
    {
        m_directory = path.substr(0, slash + 1);
        m_fileName = path.substr(slash + 1);
    }
    return true;
}

void CURLInfo::ParseQuery()
{
    for (const std::string &item : SplitKeepingInnerEmpty(m_query, '&'))
    {
        const std::vector<std::string> parts = SplitKeepingInnerEmpty(item, '=');
        // Items that do not give exactly two pieces are skipped: "a", "a=" and "a=b=c" add no
        // pair.
        if (parts.size() != 2)
            continue;
        std::string name;
        UrlDecode(parts[0].c_str(), name);
        // The name is decoded before it is filtered, so "a%2Db" becomes "a-b" and then "ab". The
        // value is stored as it stood in the query, still encoded.
        m_parameters.Add(FilterParameterName(name), parts[1]);
    }
}

std::string CURLInfo::Format() const
{
    std::string text = m_scheme + "://" + m_server;
    if (m_port != DefaultPort())
        text += ":" + std::to_string(m_port);
    return text + m_directory + m_fileName;
}

// The query comes from the stored text, so pairs appended with AddParameter do not show up here.
std::string CURLInfo::FormatFull() const
{
    std::string text = Format();
    if (!m_query.empty())
        text += "?" + m_query;
    return text;
}

std::string CURLInfo::GetHost() const
{
    if (m_port == DefaultPort())
        return m_server;
    return m_server + ":" + std::to_string(m_port);
}

void CURLInfo::GetParameter(std::int32_t index, std::string &name, std::string &value) const
{
    name.clear();
    value.clear();
    if (index >= 0 && index < m_parameters.GetCount())
        m_parameters.GetAt(index, name, value);
}

void CURLInfo::GetParameterValue(const std::string &name, std::string &value) const
{
    for (std::int32_t index = 0; index < m_parameters.GetCount(); ++index)
    {
        std::string pairName;
        std::string pairValue;
        m_parameters.GetAt(index, pairName, pairValue);
        // The comparison follows the collation of the current locale. The first match wins, so a
        // pair added later does not override an earlier one of the same name.
        if (std::strcoll(pairName.c_str(), name.c_str()) == 0)
        {
            value = pairValue;
            return;
        }
    }
}

void CURLInfo::AddParameter(const std::string &name, const std::string &value)
{
    m_parameters.Add(name, value);
}
