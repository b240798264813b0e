/*
 * Builds percent-encoded addresses from a configured server and a path, and decides by scheme and
 * host whether an address may be used; both tasks share the loopback test.
 */
#include "Korvand/ServerAddress.h"

#include "BaseLib/BaseClass/BaseFunctionConvert.h"

namespace
{
std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsLoopbackHost(std::string host)
{
    host = Lower(host);
    // A bracketed IPv6 host is handled first, because cutting at the first ':' would split the
    // address itself.
    if (!host.empty() && host.front() == '[')
        return host.rfind("[::1]", 0) == 0;
    host = host.substr(0, host.find(':'));
    return host == "localhost" || host.rfind("127.", 0) == 0;
}

std::string Encode(const std::string &element)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127; the byte 0xE4 gives %E4.
    for (const unsigned char c : element)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out.push_back(static_cast<char>(c));
        else
        {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}
} // namespace

bool IsAllowedAddress(const std::string &url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos)
        return false;
    const std::string scheme = Lower(url.substr(0, colon));
    std::string host = url.substr(colon + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    // User information ends at the last '@', so a@b@host:80 leaves host:80.
    if (const std::size_t at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (host.empty())
        return false;
    return scheme == "https" || (scheme == "http" && IsLoopbackHost(host));
}

std::string ServerFileUrl(const std::string &server, const std::string &path)
{
    std::string base = TrimRightA(server, '/');
    // A scheme already given is kept, and judging it is left to IsAllowedAddress.
    if (base.find("://") == std::string::npos)
        base.insert(0, IsLoopbackHost(base.substr(0, base.find('/'))) ? "http://" : "https://");
    std::string encoded;
    std::size_t start = 0;
    // With <=, an empty element after a final separator still counts: "a\" gives "/a/", and an
    // empty path gives "/".
    while (start <= path.size())
    {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        encoded += '/';
        encoded += Encode(path.substr(start, end - start));
        start = end + 1;
    }
    return base + encoded;
}
