#pragma once

// The e-book library's own text helpers: splitting query strings and HTML pieces, lower-casing
// request paths, joining page texts and converting between GBK, UTF-8 and UTF-16. The conversions
// throw std::runtime_error ("Invalid UTF-8 sequence.", "Error in conversion.") and never hand out a
// partial result.

#include <string>
#include <vector>

// Pieces between the delimiters, empty ones included; the piece after the last delimiter is always
// returned: "a&b" -> "a", "b"; "a&" -> "a", ""; "" -> "". An empty delimiter gives the whole text.
std::vector<std::string> SplitStdString(std::string text, const std::string &delimiter);
std::vector<std::u16string> SplitWString(const std::u16string &text, const std::u16string &delimiter);

// 'A'..'Z' to 'a'..'z'; every other byte, GBK included, stays.
void ToLower(std::string &text);

std::u16string AnsiToWide(const std::string &text);
std::u16string Utf8ToWide(const std::string &text);
std::string WideToUtf8(const std::u16string &text);
std::string AnsiToUtf8String(const std::string &text);

// The pieces one after the other; a piece holding a zero character ends the result there.
std::u16string JoinWStrings(const std::vector<std::u16string> &pieces);

std::string ReplaceChar(const std::string &text, char search, char replacement);
// Every occurrence replaced, left to right without overlap; an empty search text finds nothing.
std::string ReplaceAll(const std::string &text, const std::string &search, const std::string &replacement);
