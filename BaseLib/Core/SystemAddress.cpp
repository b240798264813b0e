/*
 * Keeps the address of the process's system as two strings, the scheme and the rest, behind one
 * mutex. Setting splits a URL into both, the getters return copies, and SystemAddress puts the
 * stored scheme before the address its caller passes, which must therefore carry none.
 */
#include "BaseLib/Core/SystemAddress.h"

#include <mutex>
#include <string_view>

#include "Platform/AsciiCase.h"

namespace
{
std::mutex g_systemURLMutex;
std::string g_systemURL;
std::string g_systemScheme = "http";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}
} // namespace

void SetProcessSystemURL(const std::string &url)
{
    const std::string scheme = WebAddressScheme(url);
    std::lock_guard lock(g_systemURLMutex);
    // A URL without a scheme also resets an earlier "https" to "http".
    g_systemScheme = scheme.empty() ? "http" : scheme;
    g_systemURL = scheme.empty() ? url : url.substr(scheme.size() + 3);
}

std::string GetProcessSystemURL()
{
    std::lock_guard lock(g_systemURLMutex);
    return g_systemURL;
}

std::string GetProcessSystemScheme()
{
    std::lock_guard lock(g_systemURLMutex);
    return g_systemScheme;
}

std::string SystemAddress(const std::string &systemURL)
{
    return GetProcessSystemScheme() + "://" + systemURL;
}

bool IsWebAddress(const std::string &text)
{
    return !WebAddressScheme(text).empty();
}

std::string WebAddressScheme(const std::string &text)
{
    if (StartsWithNoCase(text, "https://"))
        return "https";
    if (StartsWithNoCase(text, "http://"))
        return "http";
    return std::string();
}
