#include "BaseLib/BaseClass/BaseFunctionConvert.h"

#include "BaseLib/BaseClass/BaseFunctionStringCore.h"
#include "Platform/AsciiCase.h"
#include "Platform/CodePage.h"

#include <stdexcept>

namespace
{

// The text up to its first zero unit, as the conversions of zero-terminated texts see it.
template <typename Char> std::basic_string_view<Char> UpToZero(const std::basic_string<Char> &text)
{
    const size_t zero = text.find(Char(0));
    return std::basic_string_view<Char>(text.data(), zero == std::basic_string<Char>::npos ? text.size() : zero);
}

// A conversion that failed on its input: the input held a sequence that cannot be translated.
[[noreturn]] void ThrowInvalidSequence()
{
    throw std::runtime_error(kInvalidSequenceText);
}

[[noreturn]] void ThrowConversionError()
{
    throw std::runtime_error(kConversionErrorText);
}

} // namespace

std::u16string ReplaceTextW(const std::u16string &text, const std::u16string &search, const std::u16string &replacement)
{
    return stringcore::ReplaceText<char16_t>(text, search, replacement);
}

std::u16string ReplaceCharW(const std::u16string &text, char16_t search, char16_t replacement)
{
    return stringcore::ReplaceChar<char16_t>(text, search, replacement);
}

std::u16string TrimLeftW(std::u16string text, char16_t c)
{
    return stringcore::Trim(text, c, true, false);
}

std::u16string TrimRightW(std::u16string text, char16_t c)
{
    return stringcore::Trim(text, c, false, true);
}

std::u16string TrimW(std::u16string text, char16_t c)
{
    return stringcore::Trim(text, c, true, true);
}

std::string TrimLeftA(std::string text, char c)
{
    return stringcore::Trim(text, c, true, false);
}

std::string TrimRightA(std::string text, char c)
{
    return stringcore::Trim(text, c, false, true);
}

std::string TrimA(std::string text, char c)
{
    return stringcore::Trim(text, c, true, true);
}

std::u16string AnsiToWideByLength(std::string text)
{
    std::u16string wide;
    if (text.empty() || !platform::AnsiToUtf16(text, wide))
        return {};
    return wide;
}

std::u16string AnsiToWideText(const std::string &text)
{
    std::u16string wide;
    if (!platform::AnsiToUtf16(UpToZero(text), wide))
        ThrowInvalidSequence();
    return wide;
}

std::u16string Utf8ToWideText(const std::string &text)
{
    std::u16string wide;
    if (!platform::Utf8ToUtf16(UpToZero(text), wide))
        ThrowInvalidSequence();
    return wide;
}

std::string WideToUtf8Text(const std::u16string &text)
{
    std::string utf8;
    if (!platform::Utf16ToUtf8(UpToZero(text), utf8))
        ThrowConversionError();
    return utf8;
}

std::string WideToOemText(const std::u16string &text)
{
    // The OEM code page is the system code page here.
    std::string oem;
    if (!platform::Utf16ToAnsi(UpToZero(text), oem))
        ThrowInvalidSequence();
    return oem;
}

std::string AnsiToUtf8Text(const std::string &text)
{
    return WideToUtf8Text(AnsiToWideText(text));
}

std::string Utf8ToOemText(const std::string &text)
{
    return WideToOemText(Utf8ToWideText(text));
}

std::u16string ConcatWideStrings(std::vector<std::u16string> pieces)
{
    return stringcore::Concat(pieces);
}

std::string ConcatStrings(std::vector<std::string> pieces)
{
    return stringcore::Concat(pieces);
}

void ToUpperText(std::string &text)
{
    platform::ToUpperAscii(text);
}

void ToLowerText(std::string &text)
{
    platform::ToLowerAscii(text);
}
