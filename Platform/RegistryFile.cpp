/*
 * Reads registry-editor text files into a list of operations, applies those to in-memory key
 * trees, and writes a tree back as such a file. Reading turns the bytes into UTF-8, checks the
 * header and then goes line by line, a value belonging to the key line before it. Applying is a
 * separate step that handles one root per call, so a file naming several roots needs a call for
 * each. Single texts are held as UTF-8 without terminator, other data as raw bytes. Trees find
 * keys by lower-cased full path and expect that path to be normalised already.
 */
#include "Platform/RegistryFile.h"

#include "Platform/AsciiCase.h"
#include "Platform/CodePage.h"
#include "Platform/HexDigit.h"

#include <cstdio>
#include <cstdlib>

namespace platform
{

namespace
{

const char *const kVersion5Header = "Windows Registry Editor Version 5.00";
const char *const kVersion4Header = "REGEDIT4";
const size_t kMaxKeyPartLength = 255;

struct RootName
{
    RegistryRoot root;
    const char *name;
    const char *shortName;
};

// Both spellings are read, without regard to ASCII case; files are written with the long one.
// AllRegistryRoots repeats this list, so a new root has to go into both.
const RootName kRootNames[] = {
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegistryRoot::Users, "HKEY_USERS", "HKU"},
    {RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// Gives a view into the caller's text, which must outlive it. '\r' is dropped at the end, so lines
// split at '\n' alone also work for files with CR LF line ends.
std::string_view Trim(std::string_view text)
{
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    size_t end = text.size();
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

// Fixes the byte order whatever the machine's own is: 0x12345678 becomes 78 56 34 12.
// RegistryValue::DwordValue is the reverse.
std::string LittleEndian32(uint32_t number)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Utf16Bytes(const std::u16string &wide)
{
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t unit : wide)
    {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

// Two bytes make one unit, so an odd count fails and leaves wide untouched. Bytes 12 34 give
// 0x3412, or 0x1234 when bigEndian is set.
bool BytesToUtf16(std::string_view bytes, bool bigEndian, std::u16string &wide)
{
    if (bytes.size() % 2 != 0)
        return false;
    wide.clear();
    wide.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2)
    {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        wide.push_back(static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
    }
    return true;
}

// The whole file as UTF-8 text.
bool DecodeFileText(std::string_view bytes, std::string &text, std::string &error)
{
    // The tests run from the surest sign to the weakest: a UTF-16 byte order mark, a UTF-8 one,
    // text that happens to be valid UTF-8, and last the system code page. UTF-8 has to come before
    // the code page, since its multi-byte sequences can often be read as GBK characters too and
    // would turn into wrong text.
    std::u16string wide;
    if (bytes.size() >= 2 &&
        (static_cast<unsigned char>(bytes[0]) == 0xFF || static_cast<unsigned char>(bytes[0]) == 0xFE))
    {
        const bool bigEndian = static_cast<unsigned char>(bytes[0]) == 0xFE;
        if ((bigEndian ? static_cast<unsigned char>(bytes[1]) == 0xFF : static_cast<unsigned char>(bytes[1]) == 0xFE))
        {
            if (!BytesToUtf16(bytes.substr(2), bigEndian, wide) || !Utf16ToUtf8(wide, text))
            {
                error = "the UTF-16 text of the file is not valid";
                return false;
            }
            return true;
        }
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    {
        bytes.remove_prefix(3);
        // The conversion serves only as a check; wide is thrown away and the bytes are taken as
        // they are.
        if (!Utf8ToUtf16(bytes, wide))
        {
            error = "the UTF-8 text of the file is not valid";
            return false;
        }
        text.assign(bytes);
        return true;
    }
    if (Utf8ToUtf16(bytes, wide))
    {
        text.assign(bytes);
        return true;
    }
    if (!AnsiToUtf8(bytes, text))
    {
        error = "the file is neither UTF-8 nor GBK text";
        return false;
    }
    return true;
}

// Callers allow at most eight digits, so the number can't overflow 32 bits. When a later character
// fails, number already holds the digits before it.
bool ParseHexNumber(std::string_view text, size_t maxDigits, uint32_t &number)
{
    if (text.empty() || text.size() > maxDigits)
        return false;
    number = 0;
    for (char c : text)
    {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        number = number * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// An empty list is valid and gives no bytes, as in a bare "hex:". Items have one or two digits, so
// "1,0a" gives 01 0A. A comma at the very end is accepted, while an empty item between two commas
// fails in ParseHexNumber.
bool ParseByteList(std::string_view text, std::string &bytes)
{
    bytes.clear();
    text = Trim(text);
    while (!text.empty())
    {
        const size_t comma = text.find(',');
        std::string_view item = Trim(text.substr(0, comma));
        uint32_t number = 0;
        if (!ParseHexNumber(item, 2, number))
            return false;
        bytes.push_back(static_cast<char>(number));
        if (comma == std::string_view::npos)
            break;
        text = Trim(text.substr(comma + 1));
    }
    return true;
}

// Reads a quoted text starting at text[0] == '"'; consumed is set past the closing quote.
bool ParseQuoted(std::string_view text, std::string &value, size_t &consumed)
{
    value.clear();
    for (size_t i = 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            consumed = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"'))
        {
            value.push_back(text[i + 1]);
            ++i;
            continue;
        }
        value.push_back(c);
    }
    return false;
}

// The data of a hex(1), hex(2) or hex(7) value read from a file: UTF-16 in version 5, the system
// code page in REGEDIT4. Texts become UTF-8 without their terminator; multi-strings stay UTF-16 bytes.
bool DecodeHexText(uint32_t type, const std::string &bytes, bool version5, RegistryValue &value)
{
    // Going through UTF-16 in both versions gives the value the same form whichever header the
    // file has. In version 5, a text with the bytes 41 00 00 00 becomes 'A' and a zero unit; the
    // zero is taken off and "A" remains.
    std::u16string wide;
    if (version5)
    {
        if (!BytesToUtf16(bytes, false, wide))
            return false;
    }
    else if (!AnsiToUtf16(bytes, wide))
        return false;
    if (type == kRegMultiString)
    {
        // Zero units separate the strings of this type, so they are kept, and FormatValueData can
        // write the bytes back unchanged.
        value.data = Utf16Bytes(wide);
        return true;
    }
    // One terminator ends the text; zero characters before it belong to the value.
    if (!wide.empty() && wide.back() == u'\0')
        wide.pop_back();
    return Utf16ToUtf8(wide, value.data);
}

// The inverse of ParseQuoted: C:\a comes out as "C:\\a".
std::string Quote(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '\\' || c == '"')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string HexList(std::string_view bytes)
{
    std::string list;
    char item[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        std::snprintf(item, sizeof item, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0)
            list.push_back(',');
        list += item;
    }
    return list;
}

// Puts back the terminator that DecodeHexText takes off: "A" gives 41,00,00,00.
std::string HexTextData(std::string_view utf8)
{
    std::u16string wide;
    Utf8ToUtf16(utf8, wide);
    wide.push_back(u'\0');
    return HexList(Utf16Bytes(wide));
}

std::string FormatValueData(const RegistryValue &value)
{
    char prefix[32];
    switch (value.type)
    {
    case kRegString:
        // The reader works line by line, so a text with a line break has to be written as hex. The
        // explicit length 3 makes the zero character part of the set; without it the view would
        // end before that character.
        if (value.data.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
            return Quote(value.data);
        return "hex(1):" + HexTextData(value.data);
    case kRegExpandString:
        return "hex(2):" + HexTextData(value.data);
    case kRegDword:
        // Data of another length goes on to the general form below, where its bytes survive;
        // DwordValue would give 0.
        if (value.data.size() == 4)
        {
            std::snprintf(prefix, sizeof prefix, "dword:%08x", value.DwordValue());
            return prefix;
        }
        break;
    case kRegBinary:
        return "hex:" + HexList(value.data);
    default:
        break;
    }
    // Multi-strings and types without a form of their own end here, with the type number in
    // hexadecimal as ParseRegistryFile reads it. Their data is written byte for byte.
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
    return prefix + HexList(value.data);
}

} // namespace

const char *RegistryRootName(RegistryRoot root)
{
    for (const RootName &entry : kRootNames)
    {
        if (entry.root == root)
            return entry.name;
    }
    return "";
}

bool ParseRegistryRoot(std::string_view name, RegistryRoot &root)
{
    for (const RootName &entry : kRootNames)
    {
        if (EqualsAsciiNoCaseUtf8(name, entry.name) || EqualsAsciiNoCaseUtf8(name, entry.shortName))
        {
            root = entry.root;
            return true;
        }
    }
    return false;
}

const std::vector<RegistryRoot> &AllRegistryRoots()
{
    static const std::vector<RegistryRoot> roots = {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser,
                                                    RegistryRoot::LocalMachine, RegistryRoot::Users,
                                                    RegistryRoot::CurrentConfig};
    return roots;
}

RegistryValue RegistryValue::Text(std::string name, std::string text, uint32_t type)
{
    RegistryValue value;
    value.name = std::move(name);
    value.type = type;
    value.data = std::move(text);
    return value;
}

RegistryValue RegistryValue::Dword(std::string name, uint32_t number)
{
    RegistryValue value;
    value.name = std::move(name);
    value.type = kRegDword;
    value.data = LittleEndian32(number);
    return value;
}

// Data that isn't four bytes long reads as 0, and the type isn't looked at. Built up from the last
// byte, 2A 01 00 00 gives 0x12A, that is 298.
uint32_t RegistryValue::DwordValue() const
{
    if (data.size() != 4)
        return 0;
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i)
        number = number << 8 | static_cast<unsigned char>(data[i]);
    return number;
}

const RegistryValue *RegistryKey::FindValue(std::string_view name) const
{
    for (const RegistryValue &value : values)
    {
        if (EqualsAsciiNoCaseUtf8(value.name, name))
            return &value;
    }
    return nullptr;
}

// A value of the same name keeps its place and the spelling of its name; just type and data are
// replaced. This keeps names unique within a key as long as values are added through here.
void RegistryKey::SetValue(const RegistryValue &value)
{
    for (RegistryValue &existing : values)
    {
        if (EqualsAsciiNoCaseUtf8(existing.name, value.name))
        {
            existing.type = value.type;
            existing.data = value.data;
            return;
        }
    }
    values.push_back(value);
}

bool RegistryKey::RemoveValue(std::string_view name)
{
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        if (EqualsAsciiNoCaseUtf8(it->name, name))
        {
            values.erase(it);
            return true;
        }
    }
    return false;
}

// Drops empty parts, so "\a\\b\" becomes "a\b"; an empty result stands for the root key itself.
// RegistryTree doesn't do this on its own, so without this step "a\\b" and "a\b" would be
// different keys there.
bool NormaliseRegistryPath(std::string_view path, std::string &normalised)
{
    normalised.clear();
    if (!IsStorableRegistryName(path))
        return false;
    while (!path.empty())
    {
        const size_t separator = path.find('\\');
        const std::string_view part = path.substr(0, separator);
        if (part.size() > kMaxKeyPartLength)
            return false;
        if (!part.empty())
        {
            if (!normalised.empty())
                normalised.push_back('\\');
            normalised.append(part);
        }
        if (separator == std::string_view::npos)
            break;
        path.remove_prefix(separator + 1);
    }
    return true;
}

// A line feed would split the line the name is written on, and invalid UTF-8 can't be turned into
// UTF-16. The converted text itself isn't used, only whether the conversion worked.
bool IsStorableRegistryName(std::string_view name)
{
    std::u16string wide;
    return name.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos && Utf8ToUtf16(name, wide);
}

const RegistryKey *RegistryTree::Find(std::string_view path) const
{
    auto it = m_keys.find(LowerAsciiUtf8(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

RegistryKey *RegistryTree::Find(std::string_view path)
{
    auto it = m_keys.find(LowerAsciiUtf8(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

// Creates the missing ancestors too: for "A\B" the loop visits "A" and then "A\B". Existing keys
// keep their path and values, so the spelling given first stays. An empty path makes one pass and
// yields the root key.
RegistryKey &RegistryTree::Create(std::string_view path)
{
    size_t end = 0;
    RegistryKey *key = nullptr;
    for (;;)
    {
        end = path.find('\\', end);
        const std::string_view prefix = path.substr(0, end);
        auto [it, inserted] = m_keys.try_emplace(LowerAsciiUtf8(prefix));
        if (inserted)
            it->second.path.assign(prefix);
        key = &it->second;
        if (end == std::string_view::npos)
            break;
        ++end;
    }
    return *key;
}

bool RegistryTree::Remove(std::string_view path)
{
    const std::string lower = LowerAsciiUtf8(path);
    bool removed = m_keys.erase(lower) > 0;
    // The trailing separator keeps "ab" from being taken for a child of "a". The key itself is
    // erased separately because a sibling such as "a b" sorts between "a" and "a\c". An empty path
    // gives an empty prefix, which matches every key.
    const std::string prefix = lower.empty() ? std::string() : lower + "\\";
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    {
        it = m_keys.erase(it);
        removed = true;
    }
    return removed;
}

// Walks all keys below path but reports direct children, once each, ordered by lower-cased name.
// For "a", the keys "a\b" and "a\b\c" both yield "b". A child sorts ahead of its own subkeys, so
// try_emplace keeps the spelling of the child key itself.
std::vector<std::string> RegistryTree::SubKeyNames(std::string_view path) const
{
    const std::string lower = LowerAsciiUtf8(path);
    const std::string prefix = lower.empty() ? std::string() : lower + "\\";
    std::map<std::string, std::string> children;
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
    {
        if (it->first.size() == prefix.size())
            continue; // the root key itself
        const size_t end = it->first.find('\\', prefix.size());
        // The offsets are found in the lower-cased path and used on the spelled one, so
        // lower-casing must not change the byte length.
        const size_t length = (end == std::string::npos ? it->first.size() : end) - prefix.size();
        children.try_emplace(it->first.substr(prefix.size(), length), it->second.path.substr(prefix.size(), length));
    }
    std::vector<std::string> names;
    names.reserve(children.size());
    for (auto &[lowerName, name] : children)
        names.push_back(name);
    return names;
}

// Pointers into the tree in map order, where a key comes ahead of its subkeys; one is good only
// until its key is removed.
std::vector<const RegistryKey *> RegistryTree::Keys() const
{
    std::vector<const RegistryKey *> keys;
    keys.reserve(m_keys.size());
    for (const auto &[lower, key] : m_keys)
        keys.push_back(&key);
    return keys;
}

// Stops at the first line it can't read and names it in error, counted from 1; operations then
// still holds what was read before it. Nothing is applied here.
bool ParseRegistryFile(std::string_view bytes, std::vector<RegistryOperation> &operations, std::string &error)
{
    operations.clear();
    std::string text;
    if (!DecodeFileText(bytes, text, error))
        return false;

    std::vector<std::string_view> lines;
    for (std::string_view rest = text; !rest.empty();)
    {
        const size_t end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }

    size_t index = 0;
    while (index < lines.size() && Trim(lines[index]).empty())
        ++index;
    if (index == lines.size())
    {
        error = "the file is empty";
        return false;
    }
    const std::string_view header = Trim(lines[index]);
    bool version5 = false;
    if (header == kVersion5Header)
        version5 = true;
    else if (header != kVersion4Header)
    {
        error = "the file does not begin with a registry-editor header";
        return false;
    }
    ++index;

    auto fail = [&error](size_t line, const char *what) {
        error = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    };

    bool haveKey = false;
    bool keyDeleted = false;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string key;
    for (; index < lines.size(); ++index)
    {
        // Joining continued lines moves index on, so the number is kept here and errors name the
        // line on which the value began.
        const size_t lineNumber = index;
        std::string line(Trim(lines[index]));
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[')
        {
            // The last ']' closes the line, since a key name may hold one: [HKCU\a]b] names the
            // key "a]b".
            const size_t close = line.rfind(']');
            if (close == std::string::npos || !Trim(std::string_view(line).substr(close + 1)).empty())
                return fail(lineNumber, "a key line must end with ']'");
            std::string_view name = std::string_view(line).substr(1, close - 1);
            keyDeleted = !name.empty() && name[0] == '-';
            if (keyDeleted)
                name.remove_prefix(1);
            const size_t separator = name.find('\\');
            if (!ParseRegistryRoot(name.substr(0, separator), root))
                return fail(lineNumber, "unknown root key");
            const std::string_view path =
                separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
            if (!NormaliseRegistryPath(path, key))
                return fail(lineNumber, "the key name is not valid");
            if (keyDeleted && key.empty())
                return fail(lineNumber, "a root key cannot be deleted");
            RegistryOperation operation;
            operation.kind = keyDeleted ? RegistryOperation::DeleteKey : RegistryOperation::CreateKey;
            operation.root = root;
            operation.key = key;
            operations.push_back(std::move(operation));
            haveKey = true;
            continue;
        }

        // A value line; a hexadecimal list may go on over lines ending with '\'.
        while (!line.empty() && line.back() == '\\' && line[0] != '[' && index + 1 < lines.size())
        {
            // Takes off the backslash and adds the next line without its indentation: "hex:01,\"
            // and "  02" become "hex:01,02".
            line.pop_back();
            line.append(Trim(lines[++index]));
        }
        if (!haveKey)
            return fail(lineNumber, "a value before the first key");

        RegistryValue value;
        std::string_view rest = line;
        if (rest[0] == '@')
            rest.remove_prefix(1);
        else if (rest[0] == '"')
        {
            size_t consumed = 0;
            if (!ParseQuoted(rest, value.name, consumed))
                return fail(lineNumber, "the value name has no closing quote");
            rest.remove_prefix(consumed);
        }
        else
            return fail(lineNumber, "not a key or value line");
        rest = Trim(rest);
        if (rest.empty() || rest[0] != '=')
            return fail(lineNumber, "'=' expected after the value name");
        rest = Trim(rest.substr(1));

        RegistryOperation operation;
        operation.root = root;
        operation.key = key;
        // An unquoted '-' deletes the value; the text "-" would come with its quotes.
        if (rest == "-")
        {
            operation.kind = RegistryOperation::DeleteValue;
        }
        else if (!rest.empty() && rest[0] == '"')
        {
            size_t consumed = 0;
            if (!ParseQuoted(rest, value.data, consumed))
                return fail(lineNumber, "the text has no closing quote");
            if (!Trim(rest.substr(consumed)).empty())
                return fail(lineNumber, "unexpected characters after the text");
            value.type = kRegString;
            operation.kind = RegistryOperation::SetValue;
        }
        else if (rest.size() >= 6 && EqualsAsciiNoCaseUtf8(rest.substr(0, 6), "dword:"))
        {
            uint32_t number = 0;
            if (!ParseHexNumber(Trim(rest.substr(6)), 8, number))
                return fail(lineNumber, "a dword needs up to eight hexadecimal digits");
            value.type = kRegDword;
            value.data = LittleEndian32(number);
            operation.kind = RegistryOperation::SetValue;
        }
        else if (rest.size() >= 3 && EqualsAsciiNoCaseUtf8(rest.substr(0, 3), "hex"))
        {
            rest.remove_prefix(3);
            value.type = kRegBinary;
            if (!rest.empty() && rest[0] == '(')
            {
                const size_t close = rest.find(')');
                // "hex(2)" puts 2 into value.type, and "hex()" fails because ParseHexNumber
                // refuses an empty text. A plain "hex:" keeps the binary type set above.
                if (close == std::string_view::npos || !ParseHexNumber(rest.substr(1, close - 1), 8, value.type))
                    return fail(lineNumber, "the type of a hex value is not valid");
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest[0] != ':')
                return fail(lineNumber, "':' expected after hex");
            std::string raw;
            if (!ParseByteList(rest.substr(1), raw))
                return fail(lineNumber, "the byte list is not valid");
            if (value.type == kRegString || value.type == kRegExpandString || value.type == kRegMultiString)
            {
                if (!DecodeHexText(value.type, raw, version5, value))
                    return fail(lineNumber, "the text of a hex value is not valid");
            }
            else
                value.data = std::move(raw);
            operation.kind = RegistryOperation::SetValue;
        }
        else
            return fail(lineNumber, "the value is not a text, dword or hex list");

        // The check comes this late so that lines under a deleted key still have to be well
        // formed.
        if (keyDeleted)
            continue; // values under a deleted key have nothing to go into
        operation.value = std::move(value);
        operations.push_back(std::move(operation));
    }
    return true;
}

// Operations take effect in list order, so deleting a key and then creating it leaves it empty,
// while creating one that exists leaves its values alone.
void ApplyRegistryOperations(RegistryRoot root, const std::vector<RegistryOperation> &operations, RegistryTree &tree)
{
    for (const RegistryOperation &operation : operations)
    {
        if (operation.root != root)
            continue;
        switch (operation.kind)
        {
        case RegistryOperation::CreateKey:
            tree.Create(operation.key);
            break;
        case RegistryOperation::DeleteKey:
            tree.Remove(operation.key);
            break;
        case RegistryOperation::SetValue:
            tree.Create(operation.key).SetValue(operation.value);
            break;
        case RegistryOperation::DeleteValue:
            // Find is used in place of Create so that deleting a value doesn't bring its key into
            // being.
            if (RegistryKey *key = tree.Find(operation.key))
                key->RemoveValue(operation.value.name);
            break;
        }
    }
}

// The result is UTF-8 without a byte order mark and with '\n' line ends, which ParseRegistryFile
// reads back.
std::string FormatRegistryFile(RegistryRoot root, const RegistryTree &tree)
{
    std::string text = kVersion5Header;
    text += "\n";
    for (const RegistryKey *key : tree.Keys())
    {
        // The root key gets a line only when it has values. Other keys are written even when
        // empty, since one without values and subkeys would be lost otherwise.
        if (key->path.empty() && key->values.empty())
            continue;
        text += "\n[";
        text += RegistryRootName(root);
        if (!key->path.empty())
        {
            text += "\\";
            text += key->path;
        }
        text += "]\n";
        for (const RegistryValue &value : key->values)
        {
            text += value.name.empty() ? std::string("@") : Quote(value.name);
            text += "=";
            text += FormatValueData(value);
            text += "\n";
        }
    }
    return text;
}

} // namespace platform
