/*
 * Unifies the separators first and then gives up at the first rule a name breaks, so "dir\\sub\\"
 * becomes "dir/sub" and "a/../b" becomes empty.
 */
#include "Platform/RelativePath.h"

namespace platform
{

std::string NormalisedRelativePath(const std::string &name)
{
    std::string path = name;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    // Drops a single separator; with "a//" one remains and the walk below rejects the name.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    if (path.empty() || path.front() == '/' || path.front() == ':')
        return {};
    // "C:x" or "C:/x" names a drive.
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && path[1] == ':' && isLetter(path[0]))
        return {};
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    std::size_t start = 0;
    // The test is <= so that an empty element after a final '/' is still seen.
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string element = path.substr(start, end - start);
        if (element.empty() || element == "." || element == "..")
            return {};
        start = end + 1;
    }
    return path;
}

} // namespace platform
