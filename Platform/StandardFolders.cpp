/*
 * Works out where programs find and keep their files, from the XDG variables, the home folder and
 * the running executable. The ...Home functions merely compose a path, while the ...Folder
 * functions that take a deliverable also create theirs.
 */
#include "Platform/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace platform
{

namespace
{

std::string HomeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // Without HOME the account's own folder, never a folder that other users can write into.
    std::vector<char> buffer(16384);
    // The strings in entry point into buffer, so pw_dir is copied into the returned string before
    // buffer goes away.
    passwd entry;
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

// With HOME=/home/u, a variable holding "conf" is ignored and the fallback ".config" gives
// "/home/u/.config".
std::string FromEnvironment(const char *variable, const char *fallbackUnderHome)
{
    const char *value = std::getenv(variable);
    // Relative values are invalid by the XDG rules and are ignored.
    if (value && value[0] == '/')
        return value;
    return HomeFolder() + "/" + fallbackUnderHome;
}

std::string EnsureFolder(const std::string &path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // This test decides, not the outcome of the creation, so a folder that already exists counts
    // as success.
    return std::filesystem::is_directory(path, error) ? path : std::string();
}

} // namespace

std::string ProgramFolder()
{
    std::error_code error;
    // The link names the executable itself, so the result does not depend on the working directory
    // or on how the program was started.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return ".";
    return self.parent_path().string();
}

std::string ConfigHome()
{
    return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string DataHome()
{
    return FromEnvironment("XDG_DATA_HOME", ".local/share");
}

std::string StateHome()
{
    return FromEnvironment("XDG_STATE_HOME", ".local/state");
}

std::string CacheHome()
{
    return FromEnvironment("XDG_CACHE_HOME", ".cache");
}

std::string DataFolder(const std::string &deliverable)
{
    return EnsureFolder(DataHome() + "/" + deliverable);
}

std::string LogFolder(const std::string &deliverable)
{
    return EnsureFolder(StateHome() + "/" + deliverable);
}

std::string CacheFolder(const std::string &deliverable)
{
    return EnsureFolder(CacheHome() + "/" + deliverable);
}

} // namespace platform
