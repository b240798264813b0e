#pragma once

// Installation and uninstallation from the local configuration. Installation merges the client's
// registry file "clientreg.reg" (only keys of the suite: SOFTWARE\TivraSoft under any root, and the
// loader's own key under HKEY_CLASSES_ROOT), writes the uninstall entry and creates the configured
// shortcuts as .desktop files (DESKTOP: the desktop folder; PROGRAMS: $XDG_DATA_HOME/applications and
// its group folders). Uninstallation runs each module's
// uninstall program, removes the keys and then only the files the configuration lists: its files,
// share copies, shortcuts, the configuration itself, and folders left empty.

#include <pugixml.hpp>

#include <string>
#include <vector>

struct CLoaderApp;
class ILoaderView;

void RunInstall(CLoaderApp &app, ILoaderView &view, const pugi::xml_document &local);
void RunUninstall(CLoaderApp &app, ILoaderView &view, const pugi::xml_document &local);

// The .desktop files the configuration's shortcuts give (UTF-8 paths), in order.
std::vector<std::string> ShortcutFiles(const CLoaderApp &app, const pugi::xml_document &local);
// Whether a registry key (root and path) belongs to the suite.
bool IsSuiteRegistryKey(const CLoaderApp &app, int root, const std::string &key);
// A value for the Exec= line of a desktop entry: quoted as the desktop entry format asks.
std::string DesktopExecArgument(const std::string &argument);
