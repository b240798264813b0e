/*
 * Converts between numbers and text on ranges given by begin and end, whatever the locale. ScanInt
 * and ScanDouble share the skipping of blanks and sign, and ScanNumberList moves along a list by
 * the end position ScanInt reports. When ScanInt or ScanDouble fails, value and next stay
 * untouched, so a caller's default survives.
 */
#include "BaseLib/Core/ExtendDataScan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace extenddata
{
namespace
{
bool IsBlank(char c)
{
    // A fixed set instead of isspace, whose answer depends on the locale and which must not be
    // given a negative char.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char *SkipBlanks(const char *p, const char *end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// Blanks, then one optional sign.
const char *SkipBlanksAndSign(const char *p, const char *end, bool &negative)
{
    p = SkipBlanks(p, end);
    negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    return p;
}
} // namespace

bool ScanInt(const char *begin, const char *end, int &value, const char **next)
{
    if (begin == nullptr)
        return false;
    bool negative = false;
    const char *p = SkipBlanksAndSign(begin, end, negative);
    if (p >= end || !IsDigit(*p))
        return false;
    long long magnitude = 0;
    // The limit is 2147483648, the magnitude of the smallest int. Once magnitude is above it,
    // further digits are passed over but not added, so it never exceeds 21474836489 and cannot
    // overflow. "-99999999999" thus gives -2147483648, with next after the last digit.
    const long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    while (p < end && IsDigit(*p))
    {
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (*p - '0');
        ++p;
    }
    long long result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max())
        result = std::numeric_limits<int>::max();
    if (result < std::numeric_limits<int>::min())
        result = std::numeric_limits<int>::min();
    value = static_cast<int>(result);
    if (next)
        *next = p;
    return true;
}

bool ScanDouble(const char *begin, const char *end, double &value, const char **next)
{
    if (begin == nullptr)
        return false;
    bool negative = false;
    const char *p = SkipBlanksAndSign(begin, end, negative);
    if (p >= end)
        return false;
    // from_chars reads no sign of its own here, so "+-1" stays unreadable as it is for the C reader.
    if (*p == '-' || *p == '+')
        return false;
    double result = 0;
    auto [ptr, ec] = std::from_chars(p, end, result, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return false;
    // from_chars stores no number on this error, so one is chosen from the text: "1e-999" gives 0,
    // "1e999" infinity.
    if (ec == std::errc::result_out_of_range)
    {
        // Too large gives infinity, too small gives zero, as the C reader does.
        bool tiny = false;
        for (const char *q = p; q < ptr; ++q)
        {
            if ((*q == 'e' || *q == 'E') && q + 1 < ptr && q[1] == '-')
                tiny = true;
        }
        result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    value = negative ? -result : result;
    if (next)
        *next = ptr;
    return true;
}

int ScanNumberList(const char *begin, const char *end, int *numbers, int count)
{
    // For "12,-5;x" and count 3 the steps are 12, the comma, -5 and the semicolon; x fails, so the
    // answer is 4 and numbers[2] is unchanged. A full list of n numbers answers 2n-1.
    int conversions = 0;
    const char *p = begin;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            if (p >= end)
                return conversions;
            ++p; // any single character separates two numbers
            ++conversions;
        }
        const char *after = nullptr;
        if (!ScanInt(p, end, numbers[i], &after))
            return conversions;
        p = after;
        ++conversions;
    }
    return conversions;
}

std::string FormatInt(long long value)
{
    // The longest long long takes 20 characters, so the conversion cannot run out of room.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatG(double value)
{
    // Spelled out here because libraries differ in how they write a NaN.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    char buffer[64];
    // Six significant digits: 1234567 becomes "1.23457e+06".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

int TruncateToInt(double value)
{
    // Casting a NaN or an out-of-range double to int is undefined, so these cases are settled
    // before the cast, which drops the fraction: -2.9 gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

float NarrowToFloat(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return static_cast<float>(value);
    // A finite double beyond the float range, such as 1e39, becomes infinity here, as the plain
    // cast would be undefined.
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

std::string FormatMessageText(const char *pattern, const std::string &argument)
{
    std::string text(pattern);
    // "%s" is preferred even if a "%d" stands before it. Without either the pattern comes back
    // unchanged and the argument is dropped.
    std::size_t at = text.find("%s");
    if (at == std::string::npos)
        at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}
} // namespace extenddata
