/*
 * Decides whether a local path may be used by resolving it and each permitted folder to absolute
 * form and comparing them part by part. The folders set by the embedding program live in one list
 * for the whole process, guarded by a mutex. While that list is empty, the check and the folder
 * query both build the policy from the settings anew on each call.
 */
#include "BaseLib/ClientProgram/LocalPathCheck.h"

#include "BaseLib/ClientProgram/LocalMachinePolicy.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "BaseLib/Core/FormatText.h"
#include "Platform/PlatformFile.h"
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
    // The weak form also takes a file that does not exist yet: links are followed in the part that
    // exists, and the rest is only normalised as text.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : resolved;
}

// Compares whole components, so the root /data takes in /data/a and /data itself but not
// /database.
bool IsInside(const std::filesystem::path &path, const std::filesystem::path &root)
{
    if (path.empty() || root.empty())
        return false;
    auto pathPart = path.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart)
    {
        // A root with a trailing separator ends in an empty component, which would otherwise match
        // nothing in the path.
        if (rootPart->empty())
            continue;
        if (pathPart == path.end() || *pathPart != *rootPart)
            return false;
        ++pathPart;
    }
    return true;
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

std::vector<std::string> GetLocalPathRoots()
{
    {
        std::lock_guard lock(g_rootsLock);
        if (!g_roots.empty())
            return g_roots;
    }
    return CLocalMachinePolicy::FromSettings().GetAllowedFolders();
}

bool IsLocalPathAllowed(const std::string &path, std::string &reason)
{
    bool overridden = false;
    {
        // The lock ends with this block: GetLocalPathRoots below takes it again, and one thread
        // must not lock a std::mutex twice.
        std::lock_guard lock(g_rootsLock);
        overridden = !g_roots.empty();
    }
    if (!overridden)
        return CLocalMachinePolicy::FromSettings().IsPathAllowed(path, reason);
    const platform::FilePath native = platform::FilePath::Ansi(path);
    const std::filesystem::path resolved = native.Valid() ? Resolved(native.Native()) : std::filesystem::path();
    if (!resolved.empty())
        for (const std::string &root : GetLocalPathRoots())
            if (IsInside(resolved, Resolved(root)))
                return true;
    reason = FormatText("本地路径（%s）不在允许访问的目录中", path.c_str());
    return false;
}
