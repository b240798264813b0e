#include "BaseLib/BaseClass/BaseFunctionPath.h"

#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/FileSystemPath.h"
#include "Platform/AsciiCase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

size_t FindSeparator(const std::string &text, size_t from)
{
    return text.find_first_of("/\\", from);
}

enum class EntryKind
{
    Missing,
    Folder,
    Other,
};

EntryKind KindOf(const std::string &path)
{
    std::string systemPath;
    struct stat status;
    if (!ToFileSystemPath(path, systemPath) || ::stat(systemPath.c_str(), &status) != 0)
        return EntryKind::Missing;
    return S_ISDIR(status.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool MakeFolder(const std::string &path)
{
    std::string systemPath;
    if (!ToFileSystemPath(path, systemPath))
        return false;
    if (::mkdir(systemPath.c_str(), 0777) == 0)
        return true;
    // Another program may have made it meanwhile.
    return errno == EEXIST && KindOf(path) == EntryKind::Folder;
}

void SetFileInTheWay(const std::string &path)
{
    SetLastErrorText("因为存在" + path + "文件，不能正常创建目录!");
}

int DefaultPort(const std::string &scheme)
{
    if (scheme == "https")
        return 443;
    if (scheme == "ftp")
        return 21;
    return 80;
}

// The parts of a URL that decide whether one is below another.
struct UrlParts
{
    std::string scheme;
    std::string server;
    int port = 80;
    std::string path; // from the first '/' after the server, without query or fragment

    std::string Compose() const
    {
        std::string text = scheme + "://" + server;
        if (port != DefaultPort(scheme))
            text += ":" + std::to_string(port);
        return text + path;
    }
};

UrlParts ParseUrl(const std::string &url)
{
    UrlParts parts;
    std::string rest = url;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string::npos)
    {
        parts.scheme = platform::LowerAscii(url.substr(0, schemeEnd));
        rest = url.substr(schemeEnd + 3);
    }
    else
        parts.scheme = "http";
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, authorityEnd);
    if (authorityEnd != std::string::npos && rest[authorityEnd] == '/')
        parts.path = rest.substr(authorityEnd, rest.find_first_of("?#", authorityEnd) - authorityEnd);
    else
        parts.path = "/";
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    parts.port = DefaultPort(parts.scheme);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    {
        const std::string digits = authority.substr(colon + 1);
        if (!digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos)
            parts.port = std::atoi(digits.c_str());
        authority.erase(colon);
    }
    parts.server = platform::LowerAscii(authority);
    return parts;
}

} // namespace

int CreateDirectoryPath(const std::string &path)
{
    std::string work = path;
    while (!work.empty() && IsSeparator(work.back()))
        work.pop_back();
    const EntryKind whole = work.empty() ? EntryKind::Missing : KindOf(work);
    if (whole == EntryKind::Folder)
        return 0;
    if (whole == EntryKind::Other)
    {
        SetFileInTheWay(work);
        return -1;
    }
    work.push_back(path.find('\\') != std::string::npos && path.find('/') == std::string::npos ? '\\' : '/');

    size_t position = 0;
    bool skipOne = false;
    if (work.compare(0, 2, "\\\\") == 0)
    {
        // A network path: the server and the share are never created.
        position = 2;
        skipOne = true;
    }
    // The first part joins the prefix unchanged.
    position = FindSeparator(work, position) + 1;
    for (size_t next; (next = FindSeparator(work, position)) != std::string::npos; position = next + 1)
    {
        if (next == position)
            continue; // a doubled separator
        if (skipOne)
        {
            skipOne = false;
            continue;
        }
        const std::string prefix = work.substr(0, next);
        switch (KindOf(prefix))
        {
        case EntryKind::Folder:
            break;
        case EntryKind::Other:
            SetFileInTheWay(prefix);
            return -1;
        case EntryKind::Missing:
            if (!MakeFolder(prefix))
            {
                SetLastErrorText("创建" + prefix + "目录错误!");
                return -1;
            }
            break;
        }
    }
    return 0;
}

int ResolveRelativePath(std::string &path, const std::string &reference)
{
    char separator;
    if (reference.find('/') != std::string::npos)
        separator = '/';
    else if (reference.find('\\') != std::string::npos)
        separator = '\\';
    else
    {
        SetLastErrorText("参照路径必须是绝对路径");
        return -1;
    }
    std::string folder = reference.substr(0, reference.rfind(separator));
    const std::string up = std::string("..") + separator;
    std::string rest = path;
    for (size_t found = rest.find(up); found != std::string::npos; found = rest.find(up))
    {
        const size_t cut = folder.rfind(separator);
        if (cut == std::string::npos)
        {
            SetLastErrorText("计算 " + path + " 相对于 " + reference + " 的相对路径错误");
            return -1;
        }
        folder.erase(cut);
        rest.erase(0, found + up.size());
    }
    path = folder + separator + rest;
    return 0;
}

int MakeRelativeURL(std::string &url, const std::string &base)
{
    const UrlParts target = ParseUrl(url);
    const UrlParts reference = ParseUrl(base);
    if (target.scheme != reference.scheme || target.port != reference.port || target.server != reference.server)
        return 0;
    const std::string baseText = platform::LowerAscii(reference.Compose());
    const std::string lowerUrl = platform::LowerAscii(url);
    size_t cut = 0;
    int levels = 0;
    for (size_t i = 0; i < baseText.size(); ++i)
    {
        if (baseText[i] != '/')
            continue;
        // The base up to and including this '/' must begin the URL.
        if (lowerUrl.compare(0, i + 1, baseText, 0, i + 1) == 0)
        {
            cut = i + 1;
            continue;
        }
        for (size_t j = i; j < baseText.size(); ++j)
            levels += baseText[j] == '/' ? 1 : 0;
        break;
    }
    std::string relative;
    for (int i = 0; i < levels; ++i)
        relative += "../";
    url = relative + url.substr(cut);
    return 0;
}

int GetFileName(const std::string &path, std::string &name)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos)
        separator = path.rfind('/');
    name = separator == std::string::npos ? path : path.substr(separator + 1);
    return 0;
}

int GetFileExtension(const std::string &path, std::string &extension)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
    {
        extension.clear();
        return -1;
    }
    extension = path.substr(dot + 1);
    return 0;
}

int GetFileDirectory(const std::string &path, std::string &folder)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos)
        separator = path.rfind('/');
    folder = (separator == std::string::npos || separator == 0) ? path : path.substr(0, separator);
    return 0;
}

int SplitFileName(const std::string &path, std::string &fileName, std::string &baseName, std::string &extension)
{
    fileName.clear();
    baseName.clear();
    extension.clear();
    GetFileName(path, fileName);
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        baseName = fileName;
    else
    {
        baseName = fileName.substr(0, dot);
        extension = fileName.substr(dot + 1);
    }
    return 0;
}
