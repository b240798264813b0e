#include "Downloader/DownloadFields.h"

#include "BaseLib/Core/DownloadProgramFields.h"
#include "Platform/AsciiCase.h"

#include <vector>

namespace
{
constexpr std::size_t kOpenFields = 6;
constexpr std::size_t kDownloadFields = 6;
constexpr std::size_t kEditFields = 8;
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
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

bool ReadSize(const std::string &text, std::uint64_t &size)
{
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
    request = DownloadRequest{};
    for (const std::string &field : fields)
        if (downloadfields::HoldsControlCharacter(field))
            return Refuse(reason, "a field holds a control character");
    bool ignored = false;
    if (option == "/o" || option == "/O")
    {
        if (fields.size() != kOpenFields)
            return Refuse(reason, "open takes " + std::to_string(kOpenFields) + " fields, not " +
                                      std::to_string(fields.size()));
        request.job = DownloadJob::Open;
        request.url = fields[0];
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

std::string PathBelowSite(const std::string &url, const std::string &site)
{
    if (site.empty() || url.size() <= site.size() + 1 || url.compare(0, site.size(), site) != 0 ||
        url[site.size()] != '/')
        return std::string();
    return url.substr(site.size() + 1);
}
