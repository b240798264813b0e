/*
 * Formats into a fixed buffer and, when the text does not fit, again into one of the exact size; a
 * formatting error gives an empty string.
 */
#include "BaseLib/Core/FormatText.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string FormatText(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // vsnprintf uses up its argument list, so the first pass takes a copy and leaves the original
    // for the second.
    va_copy(copy, arguments);
    char small[512];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string text;
    if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof small)
        text.assign(small, static_cast<std::size_t>(needed));
    else if (needed >= 0)
    {
        std::vector<char> large(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(large.data(), large.size(), format, arguments);
        text.assign(large.data(), static_cast<std::size_t>(needed));
    }
    va_end(arguments);
    return text;
}
