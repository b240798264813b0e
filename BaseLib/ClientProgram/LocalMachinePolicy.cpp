/*
 * Answers whether a flow may touch a path, run programs, call library functions or write a
 * registry key, and fills a reason text when the answer is no. FromSettings takes a snapshot, so
 * changed settings take effect only in a policy made afterwards. It stores the allowed folders in
 * resolved form, and IsPathAllowed resolves the asked path the same way before comparing the two
 * part by part. The registry checks depend on fixed keys and names instead of the settings.
 */
#include "BaseLib/ClientProgram/LocalMachinePolicy.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "Platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{
namespace fs = std::filesystem;

std::string Setting(const char *name)
{
    std::string text;
    ReadRegistryString(HKEY_CURRENT_USER, CLocalMachinePolicy::kSettingsKey, name, text);
    return text;
}

// Reads the text as a number: "1" is on, while "0", "yes" and an empty text are off.
bool SettingIsOn(const char *name)
{
    const std::string text = Setting(name);
    return !text.empty() && std::atoi(text.c_str()) != 0;
}

} // namespace

std::string CLocalMachinePolicy::DesktopDownloadFolder()
{
    const QString desktops = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !desktops.isEmpty() && QDir::isAbsolutePath(desktops) ? desktops.toStdString() : std::string();
}

std::string CLocalMachinePolicy::DownloadFolder()
{
    // The desktop keeps it in its user folders file (a Chinese desktop names it "下载"); a folder that is
    // not there gives way to the home folder, never to the folder the program was started in.
    const QString desktops = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!desktops.isEmpty() && QDir::isAbsolutePath(desktops) && QFileInfo(desktops).isDir())
        return desktops.toStdString();
    const QString home = QDir::homePath();
    return QDir::isAbsolutePath(home) && QFileInfo(home).isDir() ? home.toStdString() : std::string();
}

namespace
{

// Absolute, without "." or "..", symbolic links of the existing part followed.
bool ResolvePath(const std::string &systemPath, fs::path &resolved)
{
    const fs::path path(systemPath);
    // A relative path would otherwise be completed from the current folder, so it is refused
    // before it is resolved.
    if (!path.is_absolute())
        return false;
    std::error_code error;
    // The weak form accepts a path whose last parts don't exist yet, so a file about to be created
    // can be checked too. Errors come back in the code instead of as an exception.
    resolved = fs::weakly_canonical(path, error);
    return !error;
}

// Compares whole parts, so "/data/files" is not inside "/data/file" although the text begins
// alike. The folder itself counts as inside. Both paths must be resolved already, because ".." is
// just another part here.
bool LiesInside(const fs::path &path, const fs::path &folder)
{
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner)
    {
        if (outer->empty() && std::next(outer) == folder.end())
            return true; // a trailing separator
        if (inner == path.end() || *inner != *outer)
            return false;
    }
    return true;
}

// The prefix must end where a key name ends: "A\B" matches "a\b" and "A\B\C", but not "A\BC".
bool StartsWithKey(const std::string &key, const std::string &prefix)
{
    return key.size() >= prefix.size() && EqualsNoCase(key.substr(0, prefix.size()), prefix) &&
           (key.size() == prefix.size() || key[prefix.size()] == '\\');
}
// The download program beside this one, else in the suite's program folder: the loader installs a module's
// program into a folder of its own below that folder, where the suite's programs stay.
std::string SuiteDownloader()
{
    const fs::path folder(platform::ProgramFolder());
    const fs::path beside = folder / "Downloader";
    const fs::path suite = folder.parent_path() / "Downloader";
    // A root folder has no relative path and is its own parent, so there is no second place to
    // look. When neither program is executable, the path beside this program is returned.
    if (!QFileInfo(QString::fromStdString(beside.string())).isExecutable() && folder.has_relative_path() &&
        QFileInfo(QString::fromStdString(suite.string())).isExecutable())
        return suite.string();
    return beside.string();
}
} // namespace

CLocalMachinePolicy CLocalMachinePolicy::FromSettings()
{
    CLocalMachinePolicy policy;
    std::vector<std::string> folders;
    const std::string listed = Setting("AllowedFolders");
    // The defaults apply only to an empty setting. A list without one usable entry leaves no
    // allowed folder, and then every path is refused.
    if (listed.empty())
    {
        folders = {platform::DataHome(), DesktopDownloadFolder()};
    }
    else
    {
        std::size_t start = 0;
        while (start <= listed.size())
        {
            // Without another ';' the end is the size of the text. "A;B" gives 0 to 1, then 2 to
            // 3, and start 4 ends the loop; empty entries are skipped.
            const std::size_t end = std::min(listed.find(';', start), listed.size());
            std::string systemPath;
            if (end > start && ToFileSystemPath(listed.substr(start, end - start), systemPath))
                folders.push_back(systemPath);
            start = end + 1;
        }
    }
    for (const std::string &folder : folders)
    {
        fs::path resolved;
        // A file-system root is dropped, since every path below it would be allowed.
        if (!folder.empty() && ResolvePath(folder, resolved) && resolved != resolved.root_path())
            policy.m_folders.push_back(resolved.string());
    }
    policy.m_commandLines = SettingIsOn("CommandLines");
    policy.m_libraryCalls = SettingIsOn("LibraryCalls");
    const int seconds = std::atoi(Setting("ProgramWaitSeconds").c_str());
    // Zero, a negative number or text that is no number keeps the default wait.
    if (seconds > 0)
        policy.m_waitSeconds = seconds;
    const std::string downloader = Setting("DownloaderProgram");
    if (downloader.empty() || !ToFileSystemPath(downloader, policy.m_downloader))
        policy.m_downloader = SuiteDownloader();
    return policy;
}

bool CLocalMachinePolicy::IsPathAllowed(const std::string &path, std::string &reason) const
{
    std::string systemPath;
    fs::path resolved;
    if (path.empty() || !ToFileSystemPath(path, systemPath) || !ResolvePath(systemPath, resolved))
    {
        reason = FormatText("本机路径（%s）不是完整的路径，不允许访问", path.c_str());
        return false;
    }
    // The resolved path is compared, so a link inside an allowed folder is judged by where it
    // leads.
    for (const std::string &folder : m_folders)
        if (LiesInside(resolved, fs::path(folder)))
            return true;
    reason = FormatText("本地路径（%s）不在允许访问的目录中", path.c_str());
    return false;
}

bool CLocalMachinePolicy::AllowsCommandLines(std::string &reason) const
{
    if (!m_commandLines)
        reason = "本机设置不允许执行命令行和应用程序";
    return m_commandLines;
}

bool CLocalMachinePolicy::AllowsLibraryCalls(std::string &reason) const
{
    if (!m_libraryCalls)
        reason = "本机设置不允许调用动态链接库中的函数";
    return m_libraryCalls;
}

bool CLocalMachinePolicy::IsRegistryWriteAllowed(HKEY root, const std::string &subKey, std::string &reason) const
{
    const bool rootAllowed = root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE;
    // The key is compared as text, so spellings with '/', doubled separators or ".." are refused
    // before the prefix tests, which they could get round.
    bool plain = subKey.find('/') == std::string::npos && subKey.find("\\\\") == std::string::npos &&
                 subKey.find("..") == std::string::npos;
    // The suite key itself is refused too; only keys below it pass. The settings key is one of
    // those and needs its own exclusion.
    if (!rootAllowed || !plain || !StartsWithKey(subKey, kSuiteKey) || subKey.size() == std::string(kSuiteKey).size() ||
        StartsWithKey(subKey, kSettingsKey))
    {
        reason = FormatText("不允许写注册表键（%s）", subKey.c_str());
        return false;
    }
    return true;
}

bool CLocalMachinePolicy::IsRegistryValueWritable(const std::string &valueName, std::string &reason)
{
    for (const char *guarded : {"localFileRoots", "localRegistryRoots"})
        if (EqualsNoCase(valueName, guarded))
        {
            reason = FormatText("不允许写注册表键值（%s）", valueName.c_str());
            return false;
        }
    return true;
}
