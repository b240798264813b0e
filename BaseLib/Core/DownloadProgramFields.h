#pragma once

// The download program takes an option and one argument of fields separated by the byte 6. A field that
// held the separator would move every field after it (a server's file location would become the target
// folder or the "open afterwards" flag), and other control characters have no place in addresses, names or
// folders: such a field is refused, never joined.

#include <string>
#include <vector>

namespace downloadfields
{
inline constexpr char kSeparator = '\x06';

// Whether the text holds a byte below 32 or the byte 127.
bool HoldsControlCharacter(const std::string &text);
// The fields joined by the separator; false (nothing joined) with the first refused field's index.
bool Join(const std::vector<std::string> &fields, std::string &joined, std::size_t &refusedIndex);
// The fields of a joined text, empty ones kept.
std::vector<std::string> Split(const std::string &text);
// The name with " (n)" before its extension, for a file that must not replace one of the same name:
// "封面.png", 2 -> "封面 (2).png".
std::string NumberedName(const std::string &name, int number);
} // namespace downloadfields
