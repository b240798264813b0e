#pragma once

// Where program flows may read and write local files: inside the allowed folders only. The folders
// come from the setting "localFileRoots" (folders separated by ';') of the desktop's web site key, else
// of its desktops key; without the setting they are the user's data folder ($XDG_DATA_HOME) and
// download folder ($XDG_DOWNLOAD_DIR, else ~/Downloads). Paths are resolved (links, "..") first.

#include <string>
#include <vector>

class CDesktopInfo;

// Whether the path lies inside an allowed folder; otherwise false with the reason.
bool IsLocalPathAllowed(const std::string &path, std::string &reason);

// The allowed folders from the desktop's settings, or the defaults when it gives none.
void LoadLocalPathRoots(const CDesktopInfo &desktop);
// Folders in the system code page; an empty list restores the defaults.
void SetLocalPathRoots(const std::vector<std::string> &roots);
// The folders in force, as file-system paths.
std::vector<std::string> GetLocalPathRoots();
