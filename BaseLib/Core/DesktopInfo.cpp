#include "BaseLib/Core/DesktopInfo.h"

#include "BaseLib/BaseClass/BaseFunctionRegistry.h"
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "Platform/AsciiCase.h"

namespace
{

const char kLocatorKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// The activity interval; twice it without a new stamp counts as inactive.
constexpr std::int64_t kActivityIntervalMs = 30000;

void TrimTrailing(std::string &text, char c)
{
    while (!text.empty() && text.back() == c)
        text.pop_back();
}

// "SOFTWARE\<vendor>\" of a desktops key, in lower case.
std::string VendorPrefix(const std::string &key)
{
    const std::size_t first = key.find('\\');
    const std::size_t second = first == std::string::npos ? first : key.find('\\', first + 1);
    return platform::LowerAscii(second == std::string::npos ? key + "\\" : key.substr(0, second + 1));
}

} // namespace

std::string CDesktopInfo::LocatedDesktopsKey()
{
    std::string key;
    ReadRegistryString(HKEY_LOCAL_MACHINE, kLocatorKey, "desktopRegKey", key);
    return key.empty() ? std::string(kDefaultDesktopsKey) : key;
}

CDesktopInfo::CDesktopInfo() : m_desktopsKey(LocatedDesktopsKey()) {}

std::int32_t CDesktopInfo::SetDesktopsRegKey(const std::string &key)
{
    if (!key.empty())
    {
        // A page names the key; it may only lead into the suite's own part of the registry.
        const std::string lower = platform::LowerAscii(key);
        if (lower.rfind(VendorPrefix(LocatedDesktopsKey()), 0) != 0 || key.find("..") != std::string::npos)
            return -1;
        m_desktopsKey = key;
        if (!m_desktopID.empty())
            LoadWebSite(m_desktopID, 1);
    }
    else
    {
        m_desktopsKey = LocatedDesktopsKey();
    }
    TrimTrailing(m_desktopsKey, '\\');
    return 0;
}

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
    const std::int64_t elapsedMs = static_cast<std::int64_t>(now - last) * 1000;
    return elapsedMs < 2 * kActivityIntervalMs ? kActive : kInactive;
}

void GetVendorProgramDir(std::string &folder)
{
    const std::string key = CDesktopInfo::LocatedDesktopsKey();
    const std::size_t first = key.find('\\');
    const std::size_t second = first == std::string::npos ? first : key.find('\\', first + 1);
    if (second == std::string::npos)
        return;
    folder = "/opt/" + key.substr(first + 1, second - first - 1);
}
