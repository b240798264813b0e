/*
 * Turns an option and its packed text into a checked DownloadRequest, and compares file addresses
 * with the site they belong to. ParseDownloadRequest splits the text, picks the field layout by
 * option, and passes flags, sizes, folders and names through the small predicates above it. For an
 * edit it also calls PathBelowSite, which cuts both addresses, normalises their paths and returns
 * the part below the site. Checks run on decoded paths, and the result is escaped again before it
 * is handed back. The functions share no mutable state; failure shows as false with a reason, or
 * as an empty string.
 */
#include "Downloader/DownloadFields.h"

#include "BaseLib/Core/DownloadProgramFields.h"
#include "Platform/AsciiCase.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace
{
constexpr std::size_t kOpenFields = 6;
constexpr std::size_t kDownloadFields = 6;
constexpr std::size_t kEditFields = 8;
// Counts bytes, not characters, so a name with multi-byte UTF-8 characters reaches it sooner.
constexpr std::size_t kMaxNameBytes = 255;

bool IsWebAddress(const std::string &text)
{
    for (const char *scheme : {"http://", "https://"})
    {
        const std::string prefix = scheme;
        if (text.size() > prefix.size() && platform::EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

bool ReadFlag(const std::string &text, bool &flag)
{
    // Only the exact one-character texts count; on failure the caller's flag keeps its old value.
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

bool ReadSize(const std::string &text, std::uint64_t &size)
{
    // Eighteen digits at most, so the value stays below 10^18, fits 64 bits and std::stoull cannot
    // throw. The digit test also keeps out signs and spaces, which std::stoull would accept.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    size = std::stoull(text);
    return true;
}

// An absolute folder without "." or ".." parts.
bool IsPlainFolder(const std::string &folder)
{
    if (folder.empty() || folder.front() != '/')
        return false;
    std::size_t start = 1;
    while (start <= folder.size())
    {
        // Without a further slash, find gives npos and min turns it into the size, so the last
        // part is checked too and start then passes the end. Empty parts are let through: "/a//b"
        // and "/" are both accepted.
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        const std::string part = folder.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// A name in the folder itself, not hidden: "../x", "a/b" and ".bashrc" are refused.
bool IsPlainName(const std::string &name)
{
    return !name.empty() && name.size() <= kMaxNameBytes && name.front() != '.' &&
           name.find_first_of("/\\") == std::string::npos;
}

// Returns false so that a caller can set the reason and fail in one return statement.
bool Refuse(std::string &reason, std::string text)
{
    reason = std::move(text);
    return false;
}
} // namespace

bool ParseDownloadRequest(const std::string &option, const std::string &text, DownloadRequest &request,
                          std::string &reason)
{
    const std::vector<std::string> fields = downloadfields::Split(text);
    // Clears what an earlier call left behind. A refusal further down can still leave some fields
    // filled, so the request is meaningful only when the result is true.
    request = DownloadRequest{};
    for (const std::string &field : fields)
        if (downloadfields::HoldsControlCharacter(field, downloadfields::FieldText::Utf8))
            return Refuse(reason, "a field holds a control or format character, or is not UTF-8");
    bool ignored = false;
    if (option == "/o" || option == "/O")
    {
        if (fields.size() != kOpenFields)
            return Refuse(reason, "open takes " + std::to_string(kOpenFields) + " fields, not " +
                                      std::to_string(fields.size()));
        request.job = DownloadJob::Open;
        request.url = fields[0];
        // The flag must be well formed although its value is dropped; the fields after the size
        // are not read for this job.
        if (!ReadFlag(fields[1], ignored) || !ReadSize(fields[2], request.expectedSize))
            return Refuse(reason, "malformed flag or size");
    }
    else if (option == "/d" || option == "/D")
    {
        if (fields.size() != kDownloadFields)
            return Refuse(reason, "download takes " + std::to_string(kDownloadFields) + " fields, not " +
                                      std::to_string(fields.size()));
        request.job = DownloadJob::Download;
        request.url = fields[0];
        request.folder = fields[3];
        request.fileName = fields[5];
        if (!ReadFlag(fields[1], request.openAfter) || !ReadSize(fields[2], request.expectedSize) ||
            !ReadFlag(fields[4], request.replace))
            return Refuse(reason, "malformed flag or size");
        // Must come before the folder check, which splits at "/" only: in "/a\..\b" it would
        // otherwise see one harmless part instead of "..".
        for (char &c : request.folder)
            if (c == '\\')
                c = '/';
        if (!IsPlainFolder(request.folder))
            return Refuse(reason, "the target folder is not an absolute folder without . or ..: " + request.folder);
        if (!IsPlainName(request.fileName))
            return Refuse(reason, "the file name is not a plain name: " + request.fileName);
    }
    else if (option == "/e" || option == "/E")
    {
        if (fields.size() != kEditFields)
            return Refuse(reason, "edit takes " + std::to_string(kEditFields) + " fields, not " +
                                      std::to_string(fields.size()));
        request.job = DownloadJob::Edit;
        request.desktopsKey = fields[0];
        request.desktopID = fields[1];
        request.url = fields[2];
        request.systemAddress = fields[5];
        if (!ReadFlag(fields[3], ignored) || !ReadSize(fields[4], request.expectedSize))
            return Refuse(reason, "malformed flag or size");
        while (!request.systemAddress.empty() && request.systemAddress.back() == '/')
            request.systemAddress.pop_back();
        if (!request.systemAddress.empty() &&
            (!IsWebAddress(request.systemAddress) || PathBelowSite(request.url, request.systemAddress).empty()))
            return Refuse(reason, "the file does not lie below the site it is stored back to");
    }
    else
    {
        return Refuse(reason, "unknown option: " + option);
    }
    // Shared by all three jobs. The edit branch has used the address before this point, which
    // works because PathBelowSite returns an empty string for one it cannot cut.
    if (!IsWebAddress(request.url))
        return Refuse(reason, "not an http or https address: " + request.url);
    return true;
}

std::string FileNameOfURL(const std::string &url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsPlainName(name))
        return "download";
    return name;
}

namespace
{
// An address cut into what comes before its path ("http://host:port"), its path and what follows the
// path (query, fragment). False when it has no "://".
bool CutAddress(const std::string &address, std::string &origin, std::string &path, std::string &rest)
{
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::size_t end = address.find_first_of("?#", scheme + 3);
    const std::string beforeRest = address.substr(0, end);
    rest = end == std::string::npos ? std::string() : address.substr(end);
    const std::size_t slash = beforeRest.find('/', scheme + 3);
    origin = beforeRest.substr(0, slash);
    path = slash == std::string::npos ? std::string() : beforeRest.substr(slash);
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting this bit maps "A" to "F" onto lower case; no other character lands in that range.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Every escape decoded once. False when an escape is malformed, or decodes to a control byte, or when the
// decoded text still holds an escape of a separator, a dot or a percent sign: a server that decodes again
// would read another path than the one compared here.
bool DecodeOnce(const std::string &path, std::string &decoded)
{
    decoded.clear();
    for (std::size_t at = 0; at < path.size(); ++at)
    {
        if (path[at] != '%')
        {
            decoded += path[at];
            continue;
        }
        // The bound makes sure both digits exist, and the second is read only when the first is
        // valid. "%2F" gives 2 and 15, so 2 * 16 + 15 = 47, a slash.
        const int high = at + 2 < path.size() ? HexValue(path[at + 1]) : -1;
        const int low = high < 0 ? -1 : HexValue(path[at + 2]);
        if (low < 0)
            return false;
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        decoded += static_cast<char>(byte);
        at += 2;
    }
    // "%252F" has become "%2F" here and is refused, while "100%25" has become "100%" and passes,
    // as no escape follows.
    for (std::size_t at = decoded.find('%'); at != std::string::npos; at = decoded.find('%', at + 1))
    {
        const int high = at + 2 < decoded.size() ? HexValue(decoded[at + 1]) : -1;
        const int low = high < 0 ? -1 : HexValue(decoded[at + 2]);
        const int byte = low < 0 ? -1 : high * 16 + low;
        if (byte == '/' || byte == '\\' || byte == '.' || byte == '%')
            return false;
    }
    return true;
}

// A decoded path in the form an address carries it: what is not plain is escaped again.
std::string Encode(const std::string &path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path)
    {
        // Unsigned, because a negative char would give a negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // "/" stays since it separates parts here. "%", "?" and "#" are escaped, so a decoded one
        // cannot start an escape, a query or a fragment in the result.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos)
        {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0x0F];
    }
    return encoded;
}

// The path as a server resolves it: escapes decoded once, a backslash as "/", empty, "." and ".." parts
// gone. False when ".." would climb above the root, or when the path cannot be decoded safely.
bool NormalisePath(const std::string &path, std::string &normal)
{
    std::string text;
    if (!DecodeOnce(path, text))
        return false;
    // Runs after decoding so that "%5C" counts as a separator as well, just as "%2E%2E" is already
    // ".." when the parts are examined.
    for (char &c : text)
        if (c == '\\')
            c = '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (parts.empty())
                return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // Each part gets a leading slash and none trails: "/a/./b/../c/" becomes "/a/c", and the root
    // becomes an empty string.
    normal.clear();
    for (const std::string &part : parts)
        normal += "/" + part;
    return true;
}
} // namespace

std::string PathBelowSite(const std::string &url, const std::string &site)
{
    std::string siteOrigin, sitePath, siteRest, origin, path, rest;
    // Origins are compared exactly, so a different letter case or an explicit default port counts
    // as another site. A site with a query or fragment never matches.
    if (site.empty() || !CutAddress(site, siteOrigin, sitePath, siteRest) || !siteRest.empty() ||
        !CutAddress(url, origin, path, rest) || origin != siteOrigin)
        return std::string();
    std::string siteNormal, normal;
    // The length test demands at least one character after the slash and keeps the index below in
    // range. The slash test stops a mere shared prefix: for site "/a", "/ab/c" has "b" at index 2
    // and is refused. A root site is empty here, so index 0 must be the slash.
    if (!NormalisePath(sitePath, siteNormal) || !NormalisePath(path, normal) ||
        normal.size() <= siteNormal.size() + 1 || normal.compare(0, siteNormal.size(), siteNormal) != 0 ||
        normal[siteNormal.size()] != '/')
        return std::string();
    return Encode(normal.substr(siteNormal.size() + 1)) + rest;
}
