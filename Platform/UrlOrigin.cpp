/*
 * Reduces web addresses to one comparable origin text and judges redirect targets by it.
 * StaysAtOrigin builds that text for the request's address, then sorts the location into relative,
 * scheme-relative or absolute; the last two go through OriginOf as well, so both sides are
 * normalised alike. An empty origin means failure and never counts as a match.
 */
#include "Platform/UrlOrigin.h"

#include "Platform/AsciiCase.h"

namespace platform
{

std::string OriginOf(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::string();
    const std::string scheme = LowerAsciiUtf8(url.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return std::string();
    std::string_view authority = url.substr(colon + 3);
    // Cut before the '@' search, so an '@' in a path is not taken for user info: "a/x@b" leaves
    // "a".
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority;
    std::string_view port;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t portColon = authority.rfind(':');
    // Colons inside brackets belong to an IPv6 address: "[::1]" has no port, "[::1]:8080" splits
    // at the last colon.
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket))
    {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    if (host.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return std::string();
    std::string portText(port);
    while (portText.size() > 1 && portText.front() == '0')
        portText.erase(0, 1);
    if (portText.empty())
        portText = scheme == "https" ? "443" : "80";
    return scheme + "://" + LowerAsciiUtf8(host) + ":" + portText;
}

bool StaysAtOrigin(std::string_view from, std::string_view location)
{
    const std::string origin = OriginOf(from);
    if (origin.empty())
        return false;
    const std::size_t start = location.find_first_not_of(" \t");
    location = start == std::string_view::npos ? std::string_view() : location.substr(start);
    if (location.empty())
        return true;
    if (location.front() == '\\' || location.substr(0, 2) == "/\\")
        return false;
    if (location.substr(0, 2) == "//")
        return OriginOf(std::string(from.substr(0, from.find(':') + 1)) + std::string(location)) == origin;
    // A scheme is letters, digits, '+', '-' and '.' before the first ':' that comes before any '/', '?' or '#'.
    const std::size_t colon = location.find(':');
    // In "page?u=a:b" the colon follows the '?', so the location is relative.
    if (colon != std::string_view::npos && colon < location.find_first_of("/?#"))
        return OriginOf(location) == origin;
    return true;
}

} // namespace platform
