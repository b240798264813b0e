#pragma once

// Conversions between the system ANSI code page (GBK, read and written as GB18030, which agrees with
// GBK on every GBK sequence), UTF-8 and UTF-16. They are strict: an invalid sequence in the input, or
// a character the target cannot hold, makes the conversion fail instead of being replaced.

#include <string>
#include <string_view>

namespace platform
{

// The iconv name of the system ANSI code page; the OEM code page is the same here.
inline constexpr const char *kSystemCodePage = "GB18030";

bool AnsiToUtf16(std::string_view ansi, std::u16string &out);
bool Utf16ToAnsi(std::u16string_view wide, std::string &out);
bool Utf8ToUtf16(std::string_view utf8, std::u16string &out);
bool Utf16ToUtf8(std::u16string_view wide, std::string &out);
bool AnsiToUtf8(std::string_view ansi, std::string &out);
bool Utf8ToAnsi(std::string_view utf8, std::string &out);

// Convenience forms for text that is known to be valid (file names made by the program, literals).
// Text that does not convert yields the empty text, never a part of it: a cut path could name
// another file.
std::string ToUtf8(std::string_view ansi);
std::string FromUtf8(std::string_view utf8);

} // namespace platform
