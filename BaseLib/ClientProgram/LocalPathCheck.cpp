#include "BaseLib/ClientProgram/LocalPathCheck.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "BaseLib/BaseClass/BaseFunctionRegistry.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/FormatText.h"
#include "Platform/File.h"
#include "Platform/StandardFolders.h"

namespace
{
std::mutex g_rootsLock;
// Empty: the defaults.
std::vector<std::string> g_roots;

std::filesystem::path Resolved(const std::string &nativePath)
{
    if (nativePath.empty())
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(nativePath, error);
    if (error)
        return {};
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : resolved;
}

bool IsInside(const std::filesystem::path &path, const std::filesystem::path &root)
{
    if (path.empty() || root.empty())
        return false;
    auto pathPart = path.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart)
    {
        if (rootPart->empty())
            continue;
        if (pathPart == path.end() || *pathPart != *rootPart)
            return false;
        ++pathPart;
    }
    return true;
}

std::string DownloadFolder()
{
    if (const char *folder = std::getenv("XDG_DOWNLOAD_DIR"); folder != nullptr && folder[0] == '/')
        return folder;
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/Downloads";
    return {};
}

std::vector<std::string> DefaultRoots()
{
    std::vector<std::string> roots;
    const std::string data = platform::DataHome();
    if (!data.empty())
        roots.push_back(data);
    const std::string downloads = DownloadFolder();
    if (!downloads.empty())
        roots.push_back(downloads);
    return roots;
}

std::vector<std::string> SplitRoots(const std::string &text)
{
    std::vector<std::string> roots;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        const std::size_t first = part.find_first_not_of(" \t");
        const std::size_t last = part.find_last_not_of(" \t");
        if (first != std::string::npos)
            roots.push_back(part.substr(first, last - first + 1));
        start = end + 1;
    }
    return roots;
}
} // namespace

void SetLocalPathRoots(const std::vector<std::string> &roots)
{
    std::vector<std::string> native;
    for (const std::string &root : roots)
    {
        const platform::FilePath path = platform::FilePath::Ansi(root);
        if (path.Valid())
            native.push_back(path.Native());
    }
    std::lock_guard lock(g_rootsLock);
    g_roots = std::move(native);
}

void LoadLocalPathRoots(const CDesktopInfo &desktop)
{
    std::string text;
    for (const std::string &key : {desktop.GetWebSiteRegKey(), desktop.GetDesktopRegKey()})
        if (!key.empty() && ReadRegistryString(HKEY_LOCAL_MACHINE, key, "localFileRoots", text) == 0)
        {
            SetLocalPathRoots(SplitRoots(text));
            return;
        }
    SetLocalPathRoots({});
}

std::vector<std::string> GetLocalPathRoots()
{
    std::lock_guard lock(g_rootsLock);
    return g_roots.empty() ? DefaultRoots() : g_roots;
}

bool IsLocalPathAllowed(const std::string &path, std::string &reason)
{
    const platform::FilePath native = platform::FilePath::Ansi(path);
    const std::filesystem::path resolved = native.Valid() ? Resolved(native.Native()) : std::filesystem::path();
    if (!resolved.empty())
        for (const std::string &root : GetLocalPathRoots())
            if (IsInside(resolved, Resolved(root)))
                return true;
    reason = FormatText("本地路径（%s）不在允许访问的目录中", path.c_str());
    return false;
}
