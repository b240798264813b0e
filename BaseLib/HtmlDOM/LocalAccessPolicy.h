#pragma once

// What server content may do on this computer: one policy for every caller, read from two settings, each
// for its own kind of caller.
//
// Pages of a desktop (page objects reading files and registry keys for a form) may read the files under
// the folders of "localFileRoots" and the keys under the key prefixes of "localRegistryRoots" (roots
// separated by ';'), values of the desktop's web site key, else of its desktops key, in HKEY_LOCAL_MACHINE.
// A page window loads them for its desktop; a machine without them allows pages nothing.
//
// Program flows, which come from the server, follow the user's settings in the registry store
// (HKEY_CURRENT_USER, kSettingsKey), read at each question; a flow can never change these settings itself,
// because registry writes to that key are refused. All are optional:
//   "AllowedFolders"     text: folders separated by ';' (default: the user's data folder and download folder)
//   "CommandLines"       1 lets flows run command lines and start programs (default 0)
//   "LibraryCalls"       1 lets flows call functions of libraries inside the allowed folders (default 0)
//   "ProgramWaitSeconds" how long a program that is waited for may run (default 600)
//   "DownloaderProgram"  the download program (default: "Downloader" in the program folder, else in the
//                        folder above it, where the suite's programs are when the loader installed this one)
// A program that embeds the framework may name the flows' folders itself in place of "AllowedFolders".
//
// Paths are framework texts (GBK; '\' and '/' both separate folders) unless said otherwise; a path is
// allowed when it lies inside a folder after "..", "." and symbolic links of its existing part are resolved.

#include "BaseLib/Core/BaseFunctionRegistry.h"

#include <mutex>
#include <string>
#include <vector>

class CDesktopInfo;

class CLocalAccessPolicy
{
public:
    static constexpr const char *kSettingsKey = "SOFTWARE\\TivraSoft\\LocalMachine";
    static constexpr const char *kSuiteKey = "SOFTWARE\\TivraSoft";
    static constexpr int kDefaultWaitSeconds = 600;

    static CLocalAccessPolicy &Global();

    // What pages read -------------------------------------------------------------------------------------
    // Folders in the system code page; a file is allowed when its resolved path lies inside one.
    void SetFileRoots(const std::vector<std::string> &roots);
    // "HKEY_...\Sub\Key" prefixes, compared without case on whole key names.
    void SetRegistryRoots(const std::vector<std::string> &roots);
    // Both lists from a desktop's settings ("localFileRoots", "localRegistryRoots"); a list the settings do
    // not give is emptied.
    void LoadFromDesktop(const CDesktopInfo &desktop);
    bool AllowsFile(const std::string &path) const;
    bool AllowsRegistryKey(const std::string &rootName, const std::string &subKey) const;

    // What program flows do ------------------------------------------------------------------------------
    // Folders in the system code page in place of "AllowedFolders"; an empty list goes back to the setting.
    void SetFlowFolders(const std::vector<std::string> &folders);
    // The folders in force as file-system paths (UTF-8), resolved.
    std::vector<std::string> GetFlowFolders() const;
    // True when the whole path lies inside one of the flows' folders; false with the reason.
    bool IsPathAllowed(const std::string &path, std::string &reason) const;
    bool AllowsCommandLines(std::string &reason) const;
    bool AllowsLibraryCalls(std::string &reason) const;
    // Only under the suite's own key of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, never under the key of
    // the flows' settings.
    bool IsRegistryWriteAllowed(HKEY root, const std::string &subKey, std::string &reason) const;
    // False for the values that widen what pages may read ("localFileRoots", "localRegistryRoots").
    static bool IsRegistryValueWritable(const std::string &valueName, std::string &reason);
    int GetProgramWaitSeconds() const;
    // The download program's file-system path (UTF-8).
    std::string GetDownloaderProgram() const;

    // Where a download is offered to go (UTF-8): the desktop's download folder when it exists, else the
    // home folder; empty without either.
    static std::string DownloadFolder();
    // The desktop's download folder (UTF-8) whether it exists or not; flows may reach it by default, never
    // the rest of the home folder.
    static std::string DesktopDownloadFolder();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_fileRoots;
    std::vector<std::string> m_registryRoots;
    // Empty: the setting.
    std::vector<std::string> m_flowFolders;
};
