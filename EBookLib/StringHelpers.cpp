/*
 * Thin wrappers that forward to the shared string and conversion routines, which hold the actual
 * rules; no state is kept, and the one step added here is chaining two conversions.
 */
#include "EBookLib/StringHelpers.h"

#include "BaseLib/BaseClass/BaseFunctionConvert.h"
#include "BaseLib/BaseClass/BaseFunctionStringCore.h"
#include "Platform/AsciiCase.h"

std::vector<std::string> SplitStdString(std::string text, const std::string &delimiter)
{
    // The by-value parameter is moved on, so a caller passing a temporary pays for no copy at this
    // level.
    return stringcore::SplitKeepingLast<char>(std::move(text), delimiter);
}

std::vector<std::u16string> SplitWString(const std::u16string &text, const std::u16string &delimiter)
{
    return stringcore::SplitKeepingLast<char16_t>(text, delimiter);
}

void ToLower(std::string &text)
{
    platform::ToLowerAscii(text);
}

std::u16string AnsiToWide(const std::string &text)
{
    return AnsiToWideText(text);
}

std::u16string Utf8ToWide(const std::string &text)
{
    return Utf8ToWideText(text);
}

std::string WideToUtf8(const std::u16string &text)
{
    return WideToUtf8Text(text);
}

std::string AnsiToUtf8String(const std::string &text)
{
    // Goes through UTF-16; an exception from either conversion passes straight to the caller.
    return WideToUtf8(AnsiToWide(text));
}

std::u16string JoinWStrings(const std::vector<std::u16string> &pieces)
{
    return stringcore::Concat(pieces);
}

std::string ReplaceChar(const std::string &text, char search, char replacement)
{
    return stringcore::ReplaceChar<char>(text, search, replacement);
}

std::string ReplaceAll(const std::string &text, const std::string &search, const std::string &replacement)
{
    // Scanning resumes after each match: "aaa" with "aa" replaced by "b" gives "ba".
    return stringcore::ReplaceText<char>(text, search, replacement);
}
