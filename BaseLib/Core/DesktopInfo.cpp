/*
 * Finds the registry key of the desktops area, stamps a site's last activity in the registry and
 * judges from that stamp whether the site is still active. SaveLastTime writes the "lastTime"
 * value under the site's key, and GetActivityStateAt reads it back.
 */
#include "BaseLib/Core/DesktopInfo.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"

namespace
{

const char kLocatorKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// The activity interval; twice it without a new stamp counts as inactive.
constexpr std::int64_t kActivityIntervalMs = 30000;

} // namespace

std::string CDesktopInfo::LocatedDesktopsKey()
{
    std::string key;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kLocatorKey, "desktopRegKey", key);
    return key.empty() ? std::string(kDefaultDesktopsKey) : key;
}

CDesktopInfo::CDesktopInfo() : m_desktopsKey(LocatedDesktopsKey()) {}

std::int32_t CDesktopInfo::SaveLastTime()
{
    std::string stamp;
    FormatDateTime(std::time(nullptr), stamp);
    return WriteRegistryString(HKEY_LOCAL_MACHINE, m_webSiteKey, "lastTime", stamp);
}

std::int32_t CDesktopInfo::GetActivityState()
{
    return GetActivityStateAt(std::time(nullptr));
}

std::int32_t CDesktopInfo::GetActivityStateAt(std::time_t now)
{
    std::string stamp;
    std::time_t last = 0;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, m_webSiteKey, "lastTime", stamp) != 0 ||
        ParseTimeString(stamp.c_str(), last) != 0)
        return kInactive;
    // Whole seconds become milliseconds against a limit of 60000: a stamp 59 seconds old is
    // active, one 60 seconds old is not.
    const std::int64_t elapsedMs = static_cast<std::int64_t>(now - last) * 1000;
    return elapsedMs < 2 * kActivityIntervalMs ? kActive : kInactive;
}

void GetVendorProgramDir(std::string &folder)
{
    const std::string key = CDesktopInfo::LocatedDesktopsKey();
    const std::size_t first = key.find('\\');
    const std::size_t second = first == std::string::npos ? first : key.find('\\', first + 1);
    // Without two backslashes the folder keeps the caller's value. In the default key they stand
    // at 8 and 18, so the nine characters from 9 are taken.
    if (second == std::string::npos)
        return;
    folder = "/opt/" + key.substr(first + 1, second - first - 1);
}
