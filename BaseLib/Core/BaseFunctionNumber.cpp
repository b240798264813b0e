/*
 * Handles numbers as texts. SetDecimalPlaces cuts or pads digits without any arithmetic, and
 * ParseNumberText accepts a text only when printing the parsed value gives the same text back.
 * Both first drop trailing zeros with StripZeroDecimals, which may be used only on a text with a
 * point, since "100" would shrink to "1".
 */
#include "BaseLib/Core/BaseFunctionNumber.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace
{

// Removes trailing '0' characters and then trailing '.' characters.
void StripZeroDecimals(std::string &text)
{
    // The zeros have to go first: "12.00" becomes "12." and then "12".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    while (!text.empty() && text.back() == '.')
        text.pop_back();
}

// The whole text read as "%d" gives back the same text.
bool ReadExactInteger(const std::string &text, int &value)
{
    if (text.empty())
        return false;
    // strtol reports overflow through errno and does not reset it on success, so an older error
    // would look like a failure here.
    errno = 0;
    char *end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || number < INT_MIN || number > INT_MAX)
        return false;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(number));
    // Printing the number again rejects whatever strtol tolerates: "007", "+5", " 5", "5x" and
    // "-0".
    if (text != buffer)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

void SetDecimalPlaces(std::string &text, int decimals)
{
    std::string s = text;
    if (s.find('.') != std::string::npos)
        StripZeroDecimals(s);
    const size_t point = s.rfind('.');
    if (point == std::string::npos)
    {
        // "12.00" arrives here as "12", so two decimals give "12.00" again.
        text = decimals < 1 ? s : s + "." + std::string(static_cast<size_t>(decimals), '0');
        return;
    }
    if (decimals < 0)
        return;
    const size_t count = s.size() - point - 1;
    const size_t wanted = static_cast<size_t>(decimals);
    if (decimals == 0)
        text = s.substr(0, point);
    else if (count < wanted)
        text = s + std::string(wanted - count, '0');
    else if (count > wanted)
        text = s.substr(0, point + 1 + wanted);
    else
        text = s;
}

int ParseNumberText(const char *text, automation::Variant &value)
{
    if (text == nullptr)
        return -1;
    std::string s = text;
    const auto points = std::count(s.begin(), s.end(), '.');
    if (points >= 2)
        return -1;
    const bool hadPoint = points == 1;
    if (hadPoint)
        StripZeroDecimals(s);

    if (s.empty())
    {
        // Only zeros and a point, such as ".00".
        float number = 0;
        // An empty text and a lone "." also get here, and fail because sscanf reads no number.
        if (std::sscanf(text, "%f", &number) != 1 || number != 0.0f)
            return -1;
        value = automation::Variant::FromFloat(0.0f);
        return 0;
    }

    if (s.find('.') == std::string::npos)
    {
        int number = 0;
        if (!ReadExactInteger(s, number))
            return -1;
        // The point decides the type even after stripping: "12.00" gives the real 12, "12" the
        // integer.
        value = hadPoint ? automation::Variant::FromFloat(static_cast<float>(number))
                         : automation::Variant::FromLong(number);
        return 0;
    }

    float number = 0;
    if (std::sscanf(s.c_str(), "%f", &number) != 1)
        return -1;
    char buffer[64];
    // "%g" prints six significant digits, so "1234.567" comes back as "1234.57" and is refused.
    // ".5" comes back as "0.5" and is refused too.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(number));
    std::string shown = buffer;
    if (shown.find('.') != std::string::npos)
        StripZeroDecimals(shown);
    if (shown != s)
        return -1;
    value = automation::Variant::FromFloat(number);
    return 0;
}
