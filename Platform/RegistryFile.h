#pragma once

// The registry kept as text: the keys and values of one root key, and the registry-editor file format
// ("REGEDIT4" and "Windows Registry Editor Version 5.00") that the store files and imported files use.
// Texts here are UTF-8; key and value names are compared without regard to ASCII case, as the
// registry does, and keep the case they were created with.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

enum class RegistryRoot
{
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    CurrentConfig,
};

// Value types, numbered as the registry numbers them.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegString = 1;
inline constexpr uint32_t kRegExpandString = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiString = 7;

// "HKEY_CURRENT_USER", ...
const char *RegistryRootName(RegistryRoot root);
// Accepts the full names and the short forms HKCR, HKCU, HKLM, HKU, HKCC, without regard to case.
bool ParseRegistryRoot(std::string_view name, RegistryRoot &root);
// Every root, in a fixed order.
const std::vector<RegistryRoot> &AllRegistryRoots();

// One value. data holds the UTF-8 text (without terminator) for kRegString and kRegExpandString,
// four little-endian bytes for kRegDword, and the raw bytes as a version-5 file writes them for any
// other type. An empty name is the key's default value.
struct RegistryValue
{
    std::string name;
    uint32_t type = kRegString;
    std::string data;

    static RegistryValue Text(std::string name, std::string text, uint32_t type = kRegString);
    static RegistryValue Dword(std::string name, uint32_t number);
    // The number of a kRegDword value (0 when data is not four bytes).
    uint32_t DwordValue() const;
};

struct RegistryKey
{
    std::string path; // below the root, parts joined by '\\'; empty for the root itself
    std::vector<RegistryValue> values;

    const RegistryValue *FindValue(std::string_view name) const;
    void SetValue(const RegistryValue &value);
    bool RemoveValue(std::string_view name);
};

// Whether a key path or value name can be kept in a registry-editor file: valid UTF-8 without line
// breaks or zero bytes.
bool IsStorableRegistryName(std::string_view name);

// Normalises a key path: '\\'-separated parts, empty parts dropped. False when a part is too long
// (the registry's limit of 255 characters) or the path cannot be stored (IsStorableRegistryName).
bool NormaliseRegistryPath(std::string_view path, std::string &normalised);

// The keys of one root key.
class RegistryTree
{
public:
    const RegistryKey *Find(std::string_view path) const;
    RegistryKey *Find(std::string_view path);
    // Finds or creates the key together with every missing parent.
    RegistryKey &Create(std::string_view path);
    // Removes the key and everything below it; false when it did not exist.
    bool Remove(std::string_view path);
    // Names of the direct subkeys, ordered without regard to case.
    std::vector<std::string> SubKeyNames(std::string_view path) const;
    bool Empty() const { return m_keys.empty(); }
    // Every key, parents before their children.
    std::vector<const RegistryKey *> Keys() const;

private:
    std::map<std::string, RegistryKey> m_keys; // by lower-cased path
};

// One step of a registry-editor file.
struct RegistryOperation
{
    enum Kind
    {
        CreateKey,
        DeleteKey,
        SetValue,
        DeleteValue,
    };
    Kind kind = CreateKey;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string key;
    RegistryValue value; // SetValue: the value; DeleteValue: its name
};

// Reads the bytes of a registry-editor file: UTF-16 with a byte-order mark, UTF-8 (with or without a
// mark), or else GBK; either header. False with a message naming the line on the first malformed line.
bool ParseRegistryFile(std::string_view bytes, std::vector<RegistryOperation> &operations, std::string &error);

// Applies the operations of one root to a tree (operations of other roots are passed over).
void ApplyRegistryOperations(RegistryRoot root, const std::vector<RegistryOperation> &operations, RegistryTree &tree);

// The tree as a version-5 registry-editor file in UTF-8. Texts that a quoted string cannot carry
// (line breaks, zero bytes) are written in their hexadecimal form, so nothing is lost.
std::string FormatRegistryFile(RegistryRoot root, const RegistryTree &tree);

} // namespace platform
