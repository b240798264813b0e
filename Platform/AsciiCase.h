#pragma once

// Case folding of the ASCII letters only, whatever the locale. In GBK text (the framework's texts) a
// byte from 0x81 to 0xFE leads a character and the byte after it belongs to that character, even when
// it has the value of an ASCII letter (trail bytes run from 0x40): such bytes are never changed and are
// compared as they are. The four-byte GB18030 forms keep digits in their second and fourth byte, so
// the same rule covers them. UTF-8 text has no ASCII byte inside a character and is folded byte by
// byte (the ...Utf8 forms); UTF-16 text unit by unit.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform
{

constexpr char LowerAsciiByte(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperAsciiByte(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool IsGbkLeadByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

namespace asciicase
{

template <char (*Fold)(char)> constexpr void FoldGbk(std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (IsGbkLeadByte(text[i]))
            ++i; // the trail byte stays as it is
        else
            text[i] = Fold(text[i]);
    }
}

} // namespace asciicase

// GBK text with its ASCII letters in lower (upper) case.
constexpr void ToLowerAscii(std::string &text)
{
    asciicase::FoldGbk<LowerAsciiByte>(text);
}
constexpr void ToUpperAscii(std::string &text)
{
    asciicase::FoldGbk<UpperAsciiByte>(text);
}
inline std::string LowerAscii(std::string_view text)
{
    std::string folded(text);
    ToLowerAscii(folded);
    return folded;
}
inline std::string UpperAscii(std::string_view text)
{
    std::string folded(text);
    ToUpperAscii(folded);
    return folded;
}

// <0, 0 or >0 like strcmp over GBK texts, with ASCII letters folded to lower case and bytes compared
// unsigned; a double-byte character is compared whole, byte for byte.
constexpr int CompareAsciiNoCase(std::string_view a, std::string_view b)
{
    const size_t count = a.size() < b.size() ? a.size() : b.size();
    bool trail = false;
    for (size_t i = 0; i < count; ++i)
    {
        char ca = a[i];
        char cb = b[i];
        if (trail)
            trail = false;
        else if (IsGbkLeadByte(ca) || IsGbkLeadByte(cb))
            trail = ca == cb; // after equal lead bytes, the trail bytes are compared as they are
        else
        {
            ca = LowerAsciiByte(ca);
            cb = LowerAsciiByte(cb);
        }
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareAsciiNoCase(a, b) == 0;
}

// Ordering for sorted containers keyed by GBK names.
struct LessAsciiNoCase
{
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const { return CompareAsciiNoCase(a, b) < 0; }
};

// UTF-16 text (names of the script and automation side) with its ASCII letters in lower case.
inline std::u16string LowerAscii(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t &c : folded)
    {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return folded;
}

// UTF-8 text with its ASCII letters in lower case.
inline std::string LowerAsciiUtf8(std::string_view text)
{
    std::string folded(text);
    for (char &c : folded)
        c = LowerAsciiByte(c);
    return folded;
}

constexpr bool EqualsAsciiNoCaseUtf8(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (LowerAsciiByte(a[i]) != LowerAsciiByte(b[i]))
            return false;
    }
    return true;
}

} // namespace platform
