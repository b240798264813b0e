#pragma once

// The registry of the suite: one registry-editor file per root key ("HKEY_CURRENT_USER.reg", ...) in
// $XDG_CONFIG_HOME/TivraSoft/registry. Every operation reads the files afresh under a lock on the
// folder's lock file (shared for reading, exclusive for changes), and a change is written to a
// temporary file that then replaces the old one, so several programs can use the registry at once
// and a crash never leaves a half-written file. Texts are UTF-8; key paths are '\\'-separated.

#include "Platform/RegistryFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform
{

class RegistryStore
{
public:
    // The store of the current user's configuration folder.
    RegistryStore();
    // A store in another folder (tests).
    explicit RegistryStore(std::string folder);

    const std::string &Folder() const { return m_folder; }
    // The file that holds a root key.
    std::string RootFile(RegistryRoot root) const;

    // Reading. Each answers false when the key (or value) does not exist or the store cannot be read.
    bool KeyExists(RegistryRoot root, std::string_view key) const;
    bool ReadValue(RegistryRoot root, std::string_view key, std::string_view name, RegistryValue &value) const;
    // The key's values in the order they were created.
    bool ReadValues(RegistryRoot root, std::string_view key, std::vector<RegistryValue> &values) const;
    // Names of the direct subkeys, ordered without regard to case.
    bool ReadSubKeys(RegistryRoot root, std::string_view key, std::vector<std::string> &names) const;

    // Changes. Each answers false when the store cannot be written (the message in LastError()).
    bool CreateKey(RegistryRoot root, std::string_view key);
    // Creates the key (and its parents) when needed. Texts must be valid UTF-8, a dword four bytes, and
    // key and value names valid UTF-8 without line breaks or zero bytes.
    bool WriteValue(RegistryRoot root, std::string_view key, const RegistryValue &value);
    // False also when the value did not exist.
    bool DeleteValue(RegistryRoot root, std::string_view key, std::string_view name);
    // Removes the key with everything below it; false also when it did not exist. A root key itself
    // cannot be deleted.
    bool DeleteKey(RegistryRoot root, std::string_view key);

    // Merges a registry-editor file into the store (keys created, values set, "[-key]" and "name"=-
    // removals), all under one lock. A malformed file, or one that would remove a whole root key,
    // changes nothing.
    bool ImportFile(const std::string &path);
    bool ImportText(std::string_view bytes);

    const std::string &LastError() const { return m_lastError; }

private:
    bool Change(const std::vector<RegistryOperation> &operations, bool targetMustExist = false);
    bool Load(RegistryRoot root, RegistryTree &tree) const;
    bool ReadKey(RegistryRoot root, std::string_view key, RegistryTree &tree, std::string &path) const;

    std::string m_folder;
    mutable std::string m_lastError;
};

} // namespace platform
