#pragma once

#include <QString>

// The reader's uninstall entry in the registry store, whose "DisplayVersion" names the installed release.
namespace UninstallEntry
{

inline constexpr const char *kKey =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F6B35AB9-48A5-49AE-884D-C57195A4DF61}";

QString displayVersion();
// Writes the four-part form of the version, only when the stored value differs. False when the store
// refused the write.
bool recordVersion(const QString &version);

} // namespace UninstallEntry
