#include "BaseLib/BaseClass/FileSystemPath.h"

#include "Platform/CodePage.h"

#include <algorithm>

bool ToFileSystemPath(const std::string &path, std::string &systemPath)
{
    // The conversion comes first: a GBK trail byte may be 0x5C, which is no separator.
    if (!platform::AnsiToUtf8(path, systemPath))
        return false;
    std::replace(systemPath.begin(), systemPath.end(), '\\', '/');
    return true;
}

bool FromFileSystemName(const std::string &name, std::string &text)
{
    return platform::Utf8ToAnsi(name, text);
}

std::string FromFileSystemText(const std::string &text)
{
    std::string converted;
    return platform::Utf8ToAnsi(text, converted) ? converted : text;
}
