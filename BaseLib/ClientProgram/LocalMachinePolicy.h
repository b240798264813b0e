#pragma once

// What program flows, which come from the server, may do on this computer: which folders their file
// operations may touch, whether they may run command lines and programs or call library functions, which
// registry keys they may write, how long a program is waited for, and which program downloads stored
// files. Read from the user's settings in the registry store (HKEY_CURRENT_USER, kSettingsKey); a flow can
// never change these settings itself, because registry writes to that key are refused.
//
// Settings (all optional):
//   "AllowedFolders"     text: folders separated by ';' (default: the user's data folder and download folder)
//   "CommandLines"       1 lets flows run command lines and start programs (default 0)
//   "LibraryCalls"       1 lets flows call functions of libraries inside the allowed folders (default 0)
//   "ProgramWaitSeconds" how long a program that is waited for may run (default 600)
//   "DownloaderProgram"  the download program (default: "Downloader" in the program folder, else in the
//                        folder above it, where the suite's programs are when the loader installed this one)
//
// Paths are framework texts (GBK; '\' and '/' both separate folders).

#include <cstdint>
#include <string>
#include <vector>

#include "BaseLib/Core/BaseFunctionRegistry.h"

class CLocalMachinePolicy
{
public:
    static constexpr const char *kSettingsKey = "SOFTWARE\\TivraSoft\\LocalMachine";
    static constexpr const char *kSuiteKey = "SOFTWARE\\TivraSoft";
    static constexpr int kDefaultWaitSeconds = 600;

    // The settings as they stand now.
    static CLocalMachinePolicy FromSettings();
    // Where a download is offered to go (UTF-8): the desktop's download folder when it exists, else the
    // home folder; empty without either.
    static std::string DownloadFolder();
    // The desktop's download folder (UTF-8) whether it exists or not; pages may reach it, never the
    // rest of the home folder.
    static std::string DesktopDownloadFolder();

    // True when the path lies inside one of the allowed folders (after "..", "." and symbolic links of
    // its existing part are resolved); false with the reason.
    bool IsPathAllowed(const std::string &path, std::string &reason) const;
    bool AllowsCommandLines(std::string &reason) const;
    bool AllowsLibraryCalls(std::string &reason) const;
    // Only under the suite's own key of HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, never under the key of
    // these settings.
    bool IsRegistryWriteAllowed(HKEY root, const std::string &subKey, std::string &reason) const;
    // False for the values that widen what pages may read locally ("localFileRoots", "localRegistryRoots").
    static bool IsRegistryValueWritable(const std::string &valueName, std::string &reason);

    int GetProgramWaitSeconds() const { return m_waitSeconds; }
    // The download program's file-system path (UTF-8).
    const std::string &GetDownloaderProgram() const { return m_downloader; }
    // The allowed folders as file-system paths (UTF-8), resolved.
    const std::vector<std::string> &GetAllowedFolders() const { return m_folders; }

private:
    std::vector<std::string> m_folders;
    bool m_commandLines = false;
    bool m_libraryCalls = false;
    int m_waitSeconds = kDefaultWaitSeconds;
    std::string m_downloader;
};
