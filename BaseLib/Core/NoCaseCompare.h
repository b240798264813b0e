#pragma once

// Comparison of framework texts without regard to case: the ASCII letters fold, the bytes of a GBK
// character are compared as they are (Platform/AsciiCase).

#include "Platform/AsciiCase.h"

#include <string_view>

constexpr int CompareNoCase(std::string_view a, std::string_view b)
{
    return platform::CompareAsciiNoCase(a, b);
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return platform::EqualsAsciiNoCase(a, b);
}

using LessNoCase = platform::LessAsciiNoCase;
