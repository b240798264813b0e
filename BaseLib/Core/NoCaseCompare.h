#pragma once

// Comparison of framework texts without regard to case. Only the ASCII letters fold: the bytes of a
// GBK character (lead 0x81-0xFE, trail 0x40-0xFE) are compared as they are, so a trail byte that
// happens to be an ASCII letter is never folded into another character.

#include <string_view>

constexpr char FoldAsciiCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0 or >0 like strcmp, with ASCII letters folded to lower case and bytes compared unsigned.
constexpr int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t count = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        char ca = a[i];
        char cb = b[i];
        if (static_cast<unsigned char>(ca) >= 0x80 || static_cast<unsigned char>(cb) >= 0x80)
        {
            // A double-byte character: compare it whole, byte for byte.
            if (ca != cb)
                return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
            if (static_cast<unsigned char>(ca) >= 0x81 && i + 1 < count)
            {
                ++i;
                if (a[i] != b[i])
                    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
            }
            continue;
        }
        ca = FoldAsciiCase(ca);
        cb = FoldAsciiCase(cb);
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Ordering for sorted containers keyed by framework names.
struct LessNoCase
{
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};
