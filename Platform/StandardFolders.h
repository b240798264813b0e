#pragma once

// The folders that stand in for the program folder and the special folders of the original platform.
// Paths are UTF-8 file-system paths with '/' separators and no trailing separator.

#include <string>

namespace platform
{

// Folder of the running executable: read-only resources shipped beside the programs.
std::string ProgramFolder();

// $XDG_CONFIG_HOME (default ~/.config), $XDG_DATA_HOME (~/.local/share), $XDG_STATE_HOME
// (~/.local/state), $XDG_CACHE_HOME (~/.cache).
std::string ConfigHome();
std::string DataHome();
std::string StateHome();
std::string CacheHome();

// Per-deliverable folders ("Folvex", "Korvand", ...), created on first use: data the original kept
// in the program folder, logs, and temporary files. Empty when the folder cannot be created.
std::string DataFolder(const std::string &deliverable);
std::string LogFolder(const std::string &deliverable);
std::string CacheFolder(const std::string &deliverable);

} // namespace platform
