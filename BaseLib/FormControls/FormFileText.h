#pragma once

// Texts from records and servers placed into page markup by the form file controls.

#include <cstdint>
#include <string>

namespace formfiletext
{
// '&', '<', '>' and '"' as entities: safe inside a double-quoted attribute and as element text.
std::string Attribute(const std::string &text);
inline std::string Text(const std::string &text)
{
    return Attribute(text);
}
// A file's size as its user reads it: bytes below a kilobyte, then KB, then MB with one decimal.
std::string SizeText(std::int64_t bytes);
// A single-quoted script string holding the text: quotes, backslashes, angle brackets and control characters
// escaped, so that a text from a server never ends the string.
std::string ScriptString(const std::string &text);
} // namespace formfiletext
