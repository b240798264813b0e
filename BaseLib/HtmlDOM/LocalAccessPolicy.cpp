#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"

#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "Platform/PlatformFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{
std::filesystem::path Resolved(const std::string &ansiPath)
{
    std::error_code error;
    const std::filesystem::path native(platform::FilePath::Ansi(ansiPath).Native());
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(native, error), error);
    return error ? std::filesystem::path() : resolved;
}

bool IsInside(const std::filesystem::path &path, const std::filesystem::path &root)
{
    if (path.empty() || root.empty())
        return false;
    auto rootPart = root.begin();
    auto pathPart = path.begin();
    for (; rootPart != root.end(); ++rootPart, ++pathPart)
    {
        if (rootPart->empty())
            continue;
        if (pathPart == path.end() || *pathPart != *rootPart)
            return false;
    }
    return true;
}

std::string Normalised(std::string key)
{
    for (char &c : key)
        if (c == '/')
            c = '\\';
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}
std::vector<std::string> RootsSetting(const std::string &key, const char *valueName)
{
    std::string text;
    std::vector<std::string> roots;
    if (key.empty() || ReadRegistryString(HKEY_LOCAL_MACHINE, key, valueName, text) != 0)
        return roots;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::string root = text.substr(start, end - start);
        const auto first = root.find_first_not_of(" \t");
        const auto last = root.find_last_not_of(" \t");
        if (first != std::string::npos)
            roots.push_back(root.substr(first, last - first + 1));
        start = end + 1;
    }
    return roots;
}
} // namespace

CLocalAccessPolicy &CLocalAccessPolicy::Global()
{
    static CLocalAccessPolicy policy;
    return policy;
}

void CLocalAccessPolicy::SetFileRoots(const std::vector<std::string> &roots)
{
    std::lock_guard lock(m_mutex);
    m_fileRoots = roots;
}

void CLocalAccessPolicy::SetRegistryRoots(const std::vector<std::string> &roots)
{
    std::lock_guard lock(m_mutex);
    m_registryRoots.clear();
    for (const std::string &root : roots)
        m_registryRoots.push_back(Normalised(root));
}

void CLocalAccessPolicy::LoadFromDesktop(const CDesktopInfo &desktop)
{
    const std::string &key = !desktop.GetWebSiteRegKey().empty() ? desktop.GetWebSiteRegKey() : desktop.GetDesktopRegKey();
    SetFileRoots(RootsSetting(key, "localFileRoots"));
    SetRegistryRoots(RootsSetting(key, "localRegistryRoots"));
}

bool CLocalAccessPolicy::AllowsFile(const std::string &path) const
{
    const std::filesystem::path resolved = Resolved(path);
    std::lock_guard lock(m_mutex);
    for (const std::string &root : m_fileRoots)
        if (IsInside(resolved, Resolved(root)))
            return true;
    return false;
}

bool CLocalAccessPolicy::AllowsRegistryKey(const std::string &rootName, const std::string &subKey) const
{
    const std::string key = Normalised(rootName + "\\" + subKey);
    if (key.find("..") != std::string::npos)
        return false;
    std::lock_guard lock(m_mutex);
    for (const std::string &root : m_registryRoots)
    {
        if (key.size() < root.size() || !EqualsNoCase(key.substr(0, root.size()), root))
            continue;
        if (key.size() == root.size() || key[root.size()] == '\\')
            return true;
    }
    return false;
}
