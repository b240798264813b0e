#pragma once

// The download program takes an option and one argument of fields separated by the byte 6. A field that
// held the separator would move every field after it (a server's file location would become the target
// folder or the "open afterwards" flag), and other control characters have no place in addresses, names or
// folders, nor have format characters such as the right-to-left override, which make a name read as
// something it is not: such a field is refused, never joined.

#include <string>
#include <vector>

namespace downloadfields
{
inline constexpr char kSeparator = '\x06';

// How a field's text is written: in the system code page where the framework joins the fields, in UTF-8
// where the program reads them from its arguments.
enum class FieldText
{
    Ansi,
    Utf8,
};

// Whether the text holds a control or format character of any kind (Platform/InvisibleCharacters.h), or
// is not valid text in its encoding.
bool HoldsControlCharacter(const std::string &text, FieldText encoding);
// The fields, in the system code page, joined by the separator; false (nothing joined) with the first
// refused field's index.
bool Join(const std::vector<std::string> &fields, std::string &joined, std::size_t &refusedIndex);
// The fields of a joined text, empty ones kept.
std::vector<std::string> Split(const std::string &text);
// The name with " (n)" before its extension, for a file that must not replace one of the same name:
// "封面.png", 2 -> "封面 (2).png".
std::string NumberedName(const std::string &name, int number);
} // namespace downloadfields
