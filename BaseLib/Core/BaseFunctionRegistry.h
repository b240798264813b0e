#pragma once

// Registry access over the suite's registry store (Platform/RegistryStore.h). Key paths are
// '\'-separated, names compared without regard to case; texts are GBK here and UTF-8 in the store.
// Each function opens the key, does its work and closes it again; a missing key or value is a plain
// failure result, never an error text.

#include "Platform/RegistryFile.h"

#include <cstdint>
#include <string>
#include <vector>

class CNameValueList;

using HKEY = platform::RegistryRoot;
inline constexpr HKEY HKEY_CLASSES_ROOT = platform::RegistryRoot::ClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = platform::RegistryRoot::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = platform::RegistryRoot::LocalMachine;
inline constexpr HKEY HKEY_USERS = platform::RegistryRoot::Users;
inline constexpr HKEY HKEY_CURRENT_CONFIG = platform::RegistryRoot::CurrentConfig;

inline constexpr uint32_t REG_NONE = platform::kRegNone;
inline constexpr uint32_t REG_SZ = platform::kRegString;
inline constexpr uint32_t REG_EXPAND_SZ = platform::kRegExpandString;
inline constexpr uint32_t REG_BINARY = platform::kRegBinary;
inline constexpr uint32_t REG_DWORD = platform::kRegDword;
inline constexpr uint32_t REG_MULTI_SZ = platform::kRegMultiString;

// The value's type and its data, at most 250 bytes: GBK text for REG_SZ and REG_EXPAND_SZ, four
// little-endian bytes for REG_DWORD. 0, or -1 when the key or value is missing or the data longer.
int ReadRegistryValue(HKEY root, const std::string &subKey, const std::string &valueName, uint32_t &type,
                      std::string &data);
// The value as text: REG_SZ and REG_EXPAND_SZ whole, REG_DWORD as "%d", other types as "". The text
// is emptied first. 0, or -1 when the key or value is missing.
int ReadRegistryString(HKEY root, const std::string &subKey, const std::string &valueName, std::string &text);
// Empties the list, then adds every REG_SZ and REG_EXPAND_SZ value of the key as (name, text), in
// the key's order; the enumeration ends at a name longer than 259 or data longer than 10239 bytes.
// 0, or -1 when the key is missing.
int ReadRegistryValues(HKEY root, const std::string &subKey, CNameValueList &list);
// Appends the names of the subkeys (ordered without regard to case) to the list, which is not emptied;
// the enumeration ends at a name longer than 200. 1, or 0 when the key is missing.
int EnumRegistrySubKeys(HKEY root, const std::string &subKey, std::vector<std::string> &names);
// Creates the key when needed and sets the value: REG_DWORD takes the first four bytes of the data,
// REG_SZ and REG_EXPAND_SZ the text up to its first zero byte, other types the data as it is.
// 0, or -1.
int WriteRegistryValue(HKEY root, const std::string &subKey, const std::string &valueName, uint32_t type,
                       const std::string &data);
// WriteRegistryValue with REG_SZ.
int WriteRegistryString(HKEY root, const std::string &subKey, const std::string &valueName, const std::string &text);
