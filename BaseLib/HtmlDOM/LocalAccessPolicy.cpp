/*
 * Decides which local files, registry keys and programs may be used, with separate rules for pages
 * and for program flows. The pages' lists are stored by LoadFromDesktop and compared in AllowsFile
 * and AllowsRegistryKey; an empty list permits nothing. Flow answers come from the settings key,
 * asked again at each call, except that folders given to SetFlowFolders go before the setting.
 * Path checks rest on Resolved and IsInside, key checks on StartsWithKey. The mutex guards the
 * three stored lists.
 */
#include "BaseLib/HtmlDOM/LocalAccessPolicy.h"

#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/Core/DesktopInfo.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "Platform/PlatformFile.h"
#include "Platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

// Absolute (a relative path taken from the current folder), without "." or "..", symbolic links of the
// existing part followed; empty when that fails.
fs::path Resolved(const fs::path &path)
{
    if (path.empty())
        return {};
    std::error_code error;
    // Made absolute first, since weakly_canonical may return a relative path when no leading part
    // of it exists.
    const fs::path absolute = fs::absolute(path, error);
    if (error)
        return {};
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? fs::path() : resolved;
}

fs::path ResolvedAnsi(const std::string &ansiPath)
{
    const platform::FilePath native = platform::FilePath::Ansi(ansiPath);
    // A text that gives no valid native path becomes the empty path, which IsInside refuses.
    return native.Valid() ? Resolved(native.Native()) : fs::path();
}

bool IsInside(const fs::path &path, const fs::path &root)
{
    if (path.empty() || root.empty())
        return false;
    // Compares whole path parts, not characters: "/data/a" contains "/data/a/x" and itself, but
    // not "/data/ab". Links and ".." are not interpreted here, so both paths must have gone
    // through Resolved.
    auto pathPart = path.begin();
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart)
    {
        // A trailing separator.
        if (rootPart->empty())
            continue;
        if (pathPart == path.end() || *pathPart != *rootPart)
            return false;
        ++pathPart;
    }
    return true;
}

// Whole key names: "A\B" starts "A\B\C", not "A\BC".
bool StartsWithKey(const std::string &key, const std::string &prefix)
{
    // The length test comes first, so that substr and the index at prefix.size() stay within the
    // key.
    return key.size() >= prefix.size() && EqualsNoCase(key.substr(0, prefix.size()), prefix) &&
           (key.size() == prefix.size() || key[prefix.size()] == '\\');
}

std::string NormalisedKey(std::string key)
{
    // "A/B\" becomes "A\B". The trailing separators must go because StartsWithKey expects the
    // separator right after the prefix.
    std::replace(key.begin(), key.end(), '/', '\\');
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

// The entries of a ';'-separated list, blanks around each taken off, empty ones left out.
std::vector<std::string> SplitList(const std::string &text)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= text.size())
    {
        // Without a further ';' the end is the text's length, so the last entry is still taken and
        // start then passes the size, ending the loop. " a ;;b" gives "a" and "b".
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string entry = text.substr(start, end - start);
        const auto first = entry.find_first_not_of(" \t");
        if (first != std::string::npos)
            entries.push_back(entry.substr(first, entry.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
    return entries;
}

std::vector<std::string> DesktopSetting(const std::string &key, const char *valueName)
{
    std::string text;
    // No key, or a value that cannot be read, gives an empty list, and with it no access for
    // pages.
    if (key.empty() || ReadRegistryString(HKEY_LOCAL_MACHINE, key, valueName, text) != 0)
        return {};
    return SplitList(text);
}

std::string FlowSetting(const char *name)
{
    std::string text;
    // The result code is dropped, so callers go by the text alone.
    ReadRegistryString(HKEY_CURRENT_USER, CLocalAccessPolicy::kSettingsKey, name, text);
    return text;
}

bool FlowSettingIsOn(const char *name)
{
    const std::string text = FlowSetting(name);
    // atoi decides: "1" is on, while "0" and a word such as "yes" are off.
    return !text.empty() && std::atoi(text.c_str()) != 0;
}

// The folders "AllowedFolders" names, or the defaults, as file-system paths; a whole file system never.
std::vector<std::string> FoldersOfSetting()
{
    std::vector<std::string> folders;
    const std::string listed = FlowSetting("AllowedFolders");
    // The defaults stand in only for an empty setting. A setting such as ";" is not empty but
    // names no folder, so the result is an empty list and not the defaults.
    if (listed.empty())
        folders = {platform::DataHome(), CLocalAccessPolicy::DesktopDownloadFolder()};
    for (const std::string &entry : SplitList(listed))
    {
        std::string systemPath;
        if (ToFileSystemPath(entry, systemPath))
            folders.push_back(systemPath);
    }
    std::vector<std::string> resolved;
    for (const std::string &folder : folders)
    {
        const fs::path path(folder);
        // A default can be empty, as when the desktop names no download folder, and a relative
        // folder would depend on the current one; both are skipped.
        if (!folder.empty() && path.is_absolute())
        {
            const fs::path whole = Resolved(path);
            // Tested after resolving, so a link or a path like "/a/.." that ends at the root is
            // dropped too.
            if (!whole.empty() && whole != whole.root_path())
                resolved.push_back(whole.string());
        }
    }
    return resolved;
}

// The download program beside this one, else in the suite's program folder: the loader installs a module's
// program into a folder of its own below that folder, where the suite's programs stay.
std::string SuiteDownloader()
{
    const fs::path folder(platform::ProgramFolder());
    const fs::path beside = folder / "Downloader";
    const fs::path suite = folder.parent_path() / "Downloader";
    // For a program folder "/opt/s/m" the candidates are "/opt/s/m/Downloader" and then
    // "/opt/s/Downloader". A folder that is itself the root has no folder above it to try. When
    // neither can be run, the first path is still returned, so a result does not prove that the
    // program exists.
    if (!QFileInfo(QString::fromStdString(beside.string())).isExecutable() && folder.has_relative_path() &&
        QFileInfo(QString::fromStdString(suite.string())).isExecutable())
        return suite.string();
    return beside.string();
}
} // namespace

CLocalAccessPolicy &CLocalAccessPolicy::Global()
{
    static CLocalAccessPolicy policy;
    return policy;
}

// What pages read.

void CLocalAccessPolicy::SetFileRoots(const std::vector<std::string> &roots)
{
    std::lock_guard lock(m_mutex);
    // Kept as given and resolved at each check in AllowsFile, unlike the flow folders, which are
    // resolved when they are set.
    m_fileRoots = roots;
}

void CLocalAccessPolicy::SetRegistryRoots(const std::vector<std::string> &roots)
{
    std::lock_guard lock(m_mutex);
    m_registryRoots.clear();
    // Normalised once here, in the form AllowsRegistryKey gives the key it compares.
    for (const std::string &root : roots)
        m_registryRoots.push_back(NormalisedKey(root));
}

void CLocalAccessPolicy::LoadFromDesktop(const CDesktopInfo &desktop)
{
    // The web site's key is used whenever there is one, and the desktop's only without it. The
    // choice is made once for both values: a value missing under the site's key is not looked up
    // under the desktop's. Both calls replace the earlier lists.
    const std::string &key =
        !desktop.GetWebSiteRegKey().empty() ? desktop.GetWebSiteRegKey() : desktop.GetDesktopRegKey();
    SetFileRoots(DesktopSetting(key, "localFileRoots"));
    SetRegistryRoots(DesktopSetting(key, "localRegistryRoots"));
}

bool CLocalAccessPolicy::AllowsFile(const std::string &path) const
{
    const fs::path resolved = ResolvedAnsi(path);
    std::lock_guard lock(m_mutex);
    // The roots are resolved again for each check, so a link in a root is followed as it stands at
    // that moment.
    for (const std::string &root : m_fileRoots)
        if (IsInside(resolved, ResolvedAnsi(root)))
            return true;
    return false;
}

bool CLocalAccessPolicy::AllowsRegistryKey(const std::string &rootName, const std::string &subKey) const
{
    // Root name and subkey are joined into one text, so a listed root must begin with the root's
    // name as callers spell it. Any ".." refuses the key, even inside a longer name.
    const std::string key = NormalisedKey(rootName + "\\" + subKey);
    if (key.find("..") != std::string::npos)
        return false;
    std::lock_guard lock(m_mutex);
    return std::any_of(m_registryRoots.begin(), m_registryRoots.end(),
                       [&key](const std::string &root) { return StartsWithKey(key, root); });
}

// What program flows do.

void CLocalAccessPolicy::SetFlowFolders(const std::vector<std::string> &folders)
{
    std::vector<std::string> resolved;
    for (const std::string &folder : folders)
    {
        const fs::path whole = ResolvedAnsi(folder);
        // Folders that cannot be resolved are dropped. If none is left, the stored list is empty
        // and GetFlowFolders goes back to the setting.
        if (!whole.empty())
            resolved.push_back(whole.string());
    }
    std::lock_guard lock(m_mutex);
    m_flowFolders = std::move(resolved);
}

std::vector<std::string> CLocalAccessPolicy::GetFlowFolders() const
{
    {
        // The inner block releases the lock before the settings and the file system are read.
        // Callers get a copy, so they can go through it without the lock.
        std::lock_guard lock(m_mutex);
        if (!m_flowFolders.empty())
            return m_flowFolders;
    }
    return FoldersOfSetting();
}

bool CLocalAccessPolicy::IsPathAllowed(const std::string &path, std::string &reason) const
{
    std::string systemPath;
    // The order matters: systemPath is filled by the conversion before it is tested. A relative
    // path is refused here instead of being completed from the current folder, as AllowsFile does.
    const fs::path resolved = !path.empty() && ToFileSystemPath(path, systemPath) && fs::path(systemPath).is_absolute()
                                  ? Resolved(systemPath)
                                  : fs::path();
    if (resolved.empty())
    {
        reason = FormatText("本机路径（%s）不是完整的路径，不允许访问", path.c_str());
        return false;
    }
    // The reason is written only on a refusal; on success the caller's text stays as it was.
    for (const std::string &folder : GetFlowFolders())
        if (IsInside(resolved, fs::path(folder)))
            return true;
    reason = FormatText("本地路径（%s）不在允许访问的目录中", path.c_str());
    return false;
}

bool CLocalAccessPolicy::AllowsCommandLines(std::string &reason) const
{
    const bool allowed = FlowSettingIsOn("CommandLines");
    if (!allowed)
        reason = "本机设置不允许执行命令行和应用程序";
    return allowed;
}

bool CLocalAccessPolicy::AllowsLibraryCalls(std::string &reason) const
{
    // A switch of its own: turning on "CommandLines" does not allow library calls.
    const bool allowed = FlowSettingIsOn("LibraryCalls");
    if (!allowed)
        reason = "本机设置不允许调用动态链接库中的函数";
    return allowed;
}

bool CLocalAccessPolicy::IsRegistryWriteAllowed(HKEY root, const std::string &subKey, std::string &reason) const
{
    const bool rootAllowed = root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE;
    // StartsWithKey compares the text as it stands, so other spellings of a key ('/', doubled
    // backslashes, "..") are refused rather than normalised.
    const bool plain = subKey.find('/') == std::string::npos && subKey.find("\\\\") == std::string::npos &&
                       subKey.find("..") == std::string::npos;
    // A key must go on past kSuiteKey; one equal to it is refused by its length. kSettingsKey and
    // the keys below it are refused as well, since they hold the switches and folders that this
    // class reads for flows.
    if (!rootAllowed || !plain || !StartsWithKey(subKey, kSuiteKey) || subKey.size() == std::string(kSuiteKey).size() ||
        StartsWithKey(subKey, kSettingsKey))
    {
        reason = FormatText("不允许写注册表键（%s）", subKey.c_str());
        return false;
    }
    return true;
}

bool CLocalAccessPolicy::IsRegistryValueWritable(const std::string &valueName, std::string &reason)
{
    // These are the values LoadFromDesktop reads the pages' lists from. They are refused by name,
    // ignoring case, whatever key they would be written to.
    for (const char *guarded : {"localFileRoots", "localRegistryRoots"})
        if (EqualsNoCase(valueName, guarded))
        {
            reason = FormatText("不允许写注册表键值（%s）", valueName.c_str());
            return false;
        }
    return true;
}

int CLocalAccessPolicy::GetProgramWaitSeconds() const
{
    // "30" gives 30 seconds; an empty text, a word, zero or a negative number gives the default.
    const int seconds = std::atoi(FlowSetting("ProgramWaitSeconds").c_str());
    return seconds > 0 ? seconds : kDefaultWaitSeconds;
}

std::string CLocalAccessPolicy::GetDownloaderProgram() const
{
    const std::string named = FlowSetting("DownloaderProgram");
    std::string program;
    // A named program is returned without a look at whether it exists; a name that cannot be
    // converted counts as none.
    if (named.empty() || !ToFileSystemPath(named, program))
        return SuiteDownloader();
    return program;
}

std::string CLocalAccessPolicy::DesktopDownloadFolder()
{
    const QString desktops = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Whether the folder exists is not checked here, unlike in DownloadFolder; an empty result is
    // skipped by FoldersOfSetting.
    return !desktops.isEmpty() && QDir::isAbsolutePath(desktops) ? desktops.toStdString() : std::string();
}

std::string CLocalAccessPolicy::DownloadFolder()
{
    // The desktop keeps it in its user folders file (a Chinese desktop names it "下载"); a folder that is
    // not there gives way to the home folder, never to the folder the program was started in.
    const QString desktops = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!desktops.isEmpty() && QDir::isAbsolutePath(desktops) && QFileInfo(desktops).isDir())
        return desktops.toStdString();
    const QString home = QDir::homePath();
    // The home folder must pass the same tests; otherwise the result is empty, which callers must
    // expect.
    return QDir::isAbsolutePath(home) && QFileInfo(home).isDir() ? home.toStdString() : std::string();
}
