#pragma once

// What page objects may read of the local machine on behalf of a form: the files under the allowed
// folders and the registry keys under the allowed key prefixes. Both lists come from the program's
// settings; a machine without settings allows nothing.

#include <mutex>
#include <string>
#include <vector>

class CDesktopInfo;

class CLocalAccessPolicy
{
public:
    static CLocalAccessPolicy &Global();

    // Folders in the system code page; a file is allowed when its resolved path lies inside one.
    void SetFileRoots(const std::vector<std::string> &roots);
    // "HKEY_...\Sub\Key" prefixes, compared without case on whole key names.
    void SetRegistryRoots(const std::vector<std::string> &roots);

    // Both lists from a desktop's settings: the values "localFileRoots" and "localRegistryRoots" (roots
    // separated by ';') of its web site's key, else of its desktops key, in HKEY_LOCAL_MACHINE. A list the
    // settings do not give is emptied.
    void LoadFromDesktop(const CDesktopInfo &desktop);

    bool AllowsFile(const std::string &path) const;
    bool AllowsRegistryKey(const std::string &rootName, const std::string &subKey) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_fileRoots;
    std::vector<std::string> m_registryRoots;
};
