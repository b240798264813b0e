/*
 * Reads and writes registry values for callers that work in GBK. Each call converts key and value
 * names to UTF-8, goes through a temporary RegistryStore and converts text data back with
 * ToFrameworkData; a name that cannot be converted gives the same result as a missing key.
 * EnumRegistrySubKeys answers 1 for success and 0 for failure, while the other functions answer 0
 * and -1.
 */
#include "BaseLib/Core/BaseFunctionRegistry.h"

#include "BaseLib/Core/NameValueList.h"
#include "Platform/CodePage.h"
#include "Platform/RegistryStore.h"

namespace
{

const size_t kValueBufferSize = 250;
const size_t kMaxEnumeratedNameLength = 259;
const size_t kMaxEnumeratedDataLength = 10239;
const size_t kMaxSubKeyNameLength = 200;

bool IsText(uint32_t type)
{
    // REG_MULTI_SZ is not counted as text, so its data passes through unconverted in both
    // directions.
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// The data as the framework sees it: texts in GBK, the rest as stored.
bool ToFrameworkData(const platform::RegistryValue &value, std::string &data)
{
    if (IsText(value.type))
        return platform::Utf8ToAnsi(value.data, data);
    data = value.data;
    return true;
}

bool ReadStoredValue(HKEY root, const std::string &subKey, const std::string &valueName, platform::RegistryValue &value)
{
    std::string key;
    std::string name;
    if (!platform::AnsiToUtf8(subKey, key) || !platform::AnsiToUtf8(valueName, name))
        return false;
    return platform::RegistryStore().ReadValue(root, key, name, value);
}

} // namespace

int ReadRegistryValue(HKEY root, const std::string &subKey, const std::string &valueName, uint32_t &type,
                      std::string &data)
{
    platform::RegistryValue value;
    std::string converted;
    // The limit applies to the converted data. A hundred Chinese characters of three UTF-8 bytes
    // each take 300 bytes in the store but 200 in GBK, and pass. On failure type and data keep
    // their old contents.
    if (!ReadStoredValue(root, subKey, valueName, value) || !ToFrameworkData(value, converted) ||
        converted.size() > kValueBufferSize)
        return -1;
    type = value.type;
    data = std::move(converted);
    return 0;
}

int ReadRegistryString(HKEY root, const std::string &subKey, const std::string &valueName, std::string &text)
{
    text.clear();
    platform::RegistryValue value;
    if (!ReadStoredValue(root, subKey, valueName, value))
        return -1;
    if (IsText(value.type))
        return ToFrameworkData(value, text) ? 0 : -1;
    // The number is shown signed, so 0xFFFFFFFF gives "-1". Types other than text and REG_DWORD
    // leave the text empty and still count as success.
    if (value.type == REG_DWORD)
        text = std::to_string(static_cast<int32_t>(value.DwordValue()));
    return 0;
}

int ReadRegistryValues(HKEY root, const std::string &subKey, CNameValueList &list)
{
    list.RemoveAll();
    std::string key;
    if (!platform::AnsiToUtf8(subKey, key))
        return -1;
    std::vector<platform::RegistryValue> values;
    if (!platform::RegistryStore().ReadValues(root, key, values))
        return -1;
    for (const platform::RegistryValue &value : values)
    {
        std::string name;
        std::string data;
        // The first value that cannot be converted or is too long ends the loop; the pairs added
        // before it stay and the result is still 0. The test comes before the type check, so an
        // oversized binary value ends it as well.
        if (!platform::Utf8ToAnsi(value.name, name) || !ToFrameworkData(value, data) ||
            name.size() > kMaxEnumeratedNameLength || data.size() > kMaxEnumeratedDataLength)
            break;
        if (IsText(value.type))
            list.Add(name, data);
    }
    return 0;
}

int EnumRegistrySubKeys(HKEY root, const std::string &subKey, std::vector<std::string> &names)
{
    std::string key;
    if (!platform::AnsiToUtf8(subKey, key))
        return 0;
    std::vector<std::string> found;
    if (!platform::RegistryStore().ReadSubKeys(root, key, found))
        return 0;
    for (const std::string &utf8 : found)
    {
        std::string name;
        // Stops here with the names found so far, and the result is still 1.
        if (!platform::Utf8ToAnsi(utf8, name) || name.size() > kMaxSubKeyNameLength)
            break;
        names.push_back(std::move(name));
    }
    return 1;
}

int WriteRegistryValue(HKEY root, const std::string &subKey, const std::string &valueName, uint32_t type,
                       const std::string &data)
{
    platform::RegistryValue value;
    value.type = type;
    std::string key;
    if (!platform::AnsiToUtf8(subKey, key) || !platform::AnsiToUtf8(valueName, value.name))
        return -1;
    if (type == REG_DWORD)
    {
        // Shorter data is refused rather than padded; bytes after the fourth are dropped.
        if (data.size() < 4)
            return -1;
        value.data = data.substr(0, 4);
    }
    else if (IsText(type))
    {
        // Without a zero byte, find gives npos and substr takes the whole text.
        if (!platform::AnsiToUtf8(data.substr(0, data.find('\0')), value.data))
            return -1;
    }
    else
        value.data = data;
    return platform::RegistryStore().WriteValue(root, key, value) ? 0 : -1;
}

int WriteRegistryString(HKEY root, const std::string &subKey, const std::string &valueName, const std::string &text)
{
    return WriteRegistryValue(root, subKey, valueName, REG_SZ, text);
}
