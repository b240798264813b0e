#pragma once

// Text conversions on standard strings: narrow strings hold the system ANSI code page (GBK), the OEM
// code page (the same here) or UTF-8; wide strings hold UTF-16. The throwing conversions raise
// std::runtime_error with one of the texts below and never hand out a partial result.

#include <string>
#include <vector>

inline constexpr const char *kInvalidSequenceText = "Invalid UTF-8 sequence.";
inline constexpr const char *kConversionErrorText = "Error in conversion.";
inline constexpr const char *kConversionMismatchText = "La falla!";

std::u16string ReplaceTextW(const std::u16string &text, const std::u16string &search,
                            const std::u16string &replacement);
std::u16string ReplaceCharW(const std::u16string &text, char16_t search, char16_t replacement);

// Only the one given character is trimmed; a text made only of it gives "".
std::u16string TrimLeftW(std::u16string text, char16_t c);
std::u16string TrimRightW(std::u16string text, char16_t c);
std::u16string TrimW(std::u16string text, char16_t c);
std::string TrimLeftA(std::string text, char c);
std::string TrimRightA(std::string text, char c);
std::string TrimA(std::string text, char c);

// All bytes of the text (zeros included) from the system code page; empty when they do not convert.
std::u16string AnsiToWideByLength(std::string text);

// These convert up to the text's first zero unit and throw on failure.
std::u16string AnsiToWideText(const std::string &text);
std::u16string Utf8ToWideText(const std::string &text);
std::string WideToUtf8Text(const std::u16string &text);
std::string WideToOemText(const std::u16string &text);
std::string AnsiToUtf8Text(const std::string &text);
std::string Utf8ToOemText(const std::string &text);

// The pieces one after the other; a piece holding a zero unit ends the result there.
std::u16string ConcatWideStrings(std::vector<std::u16string> pieces);
std::string ConcatStrings(std::vector<std::string> pieces);

// ASCII letters only; the bytes of GBK characters stay as they are.
void ToUpperText(std::string &text);
void ToLowerText(std::string &text);
