// The registry operations of CDesktopInfo that read the web sites and the user values enciphered in them.

#include "BaseLib/Core/DesktopInfo.h"

#include "BaseLib/BaseClass/BaseFunctionConvert.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/TextCipher.h"
#include "Platform/AsciiCase.h"

namespace
{

// Stands between the post IDs in the stored text. It takes more than one byte, so the splitting
// code steps by its size.
const char kPostSeparator[] = "、";

std::vector<std::string> SubKeys(const std::string &key)
{
    std::vector<std::string> names;
    EnumRegistrySubKeys(HKEY_LOCAL_MACHINE, key, names);
    return names;
}

// A value that cannot be deciphered is used as it is stored.
std::string ReadEnciphered(const std::string &key, const char *name)
{
    std::string stored;
    ReadRegistryString(HKEY_LOCAL_MACHINE, key, name, stored);
    std::string text = stored;
    // Decrypt works on the copy in text, so stored still holds the original for the fallback. An
    // empty value skips deciphering.
    if (!text.empty() && CTextCipher::Decrypt(text, 0, 1) != 0)
        return stored;
    return text;
}

// When enciphering fails nothing is written, so the value never reaches the registry in clear
// text.
void WriteEnciphered(const std::string &key, const char *name, const std::string &value)
{
    std::string text = value;
    if (CTextCipher::Encrypt(text, 0, 1) == 0)
        WriteRegistryString(HKEY_LOCAL_MACHINE, key, name, text);
}

// "SOFTWARE\<vendor>\" of a desktops key, in lower case.
std::string VendorPrefix(const std::string &key)
{
    // "SOFTWARE\Abc\Desktops" has its backslashes at 8 and 12 and gives "software\abc\". The
    // closing backslash matters: without it, a key under "SOFTWARE\Abcdef" would also match as a
    // prefix. A key with fewer than two backslashes is taken whole, with one appended.
    const std::size_t first = key.find('\\');
    const std::size_t second = first == std::string::npos ? first : key.find('\\', first + 1);
    return platform::LowerAscii(second == std::string::npos ? key + "\\" : key.substr(0, second + 1));
}

} // namespace

// An address set for the process takes precedence over the one LoadWebSite read from the registry.
std::string CDesktopInfo::GetSystemURL() const
{
    const std::string processURL = GetProcessSystemURL();
    return processURL.empty() ? m_systemURL : processURL;
}

// With search 0 this only records the ID. Otherwise it walks <group>\<desktop>\WebSites\<site>
// below m_desktopsKey and loads the first site whose desktopID matches, ignoring case. When none
// matches it returns -1; m_desktopID is already changed by then, but the other fields keep their
// former values.
std::int32_t CDesktopInfo::LoadWebSite(const std::string &desktopID, int search)
{
    m_desktopID = desktopID;
    if (search == 0)
        return 0;
    for (const std::string &group : SubKeys(m_desktopsKey))
    {
        for (const std::string &desktop : SubKeys(m_desktopsKey + "\\" + group))
        {
            const std::string sites = m_desktopsKey + "\\" + group + "\\" + desktop + "\\WebSites";
            for (const std::string &site : SubKeys(sites))
            {
                const std::string siteKey = sites + "\\" + site;
                std::string id;
                ReadRegistryString(HKEY_LOCAL_MACHINE, siteKey, "desktopID", id);
                if (!platform::EqualsAsciiNoCase(id, m_desktopID))
                    continue;
                m_webSiteKey = siteKey;
                m_webSiteName = site;
                ReadRegistryString(HKEY_LOCAL_MACHINE, siteKey, "systemURL", m_systemURL);
                if (m_systemURL.empty())
                {
                    std::string shared = m_desktopsKey;
                    // The fallback address lives in a parallel branch: "SOFTWARE\Abc\Desktops"
                    // with site "main" leads to "SOFTWARE\Abc\WebSites\main". Both words have
                    // eight letters, so at + 8 resumes just behind the replacement.
                    for (std::size_t at = shared.find("Desktops"); at != std::string::npos;
                         at = shared.find("Desktops", at + 8))
                        shared.replace(at, 8, "WebSites");
                    ReadRegistryString(HKEY_LOCAL_MACHINE, shared + "\\" + site, "systemURL", m_systemURL);
                }
                m_systemURL = TrimRightA(m_systemURL, '/');
                m_departmentID = ReadEnciphered(siteKey, "departmentID");
                m_departmentName = ReadEnciphered(siteKey, "departmentName");
                m_userID = ReadEnciphered(siteKey, "userID");
                m_userName = ReadEnciphered(siteKey, "userName");
                m_postIDsText = ReadEnciphered(siteKey, "postIDs");
                m_postIDs.clear();
                const std::string separator = kPostSeparator;
                // An empty text yields no IDs at all, rather than one empty ID.
                for (std::size_t start = 0; !m_postIDsText.empty();)
                {
                    const std::size_t end = m_postIDsText.find(separator, start);
                    // For the last ID end is npos; the count is then larger than what is left, and
                    // substr stops at the end of the text.
                    m_postIDs.push_back(m_postIDsText.substr(start, end - start));
                    if (end == std::string::npos)
                        break;
                    start = end + separator.size();
                }
                if (ReadEnciphered(siteKey, "publicUser") == "1")
                    m_publicUser = 1;
                return 0;
            }
        }
    }
    return -1;
}

// The host is everything before the first slash, port included: "abc:8080/app" gives "abc:8080". A
// URL without a slash, or starting with one, clears host and returns -1.
std::int32_t CDesktopInfo::GetSystemHost(std::string &host) const
{
    const std::string url = GetSystemURL();
    const std::size_t slash = url.find('/');
    if (slash == std::string::npos || slash == 0)
    {
        host.clear();
        return -1;
    }
    host = url.substr(0, slash);
    return 0;
}

std::int32_t CDesktopInfo::SaveUserRecord()
{
    if (m_desktopID.empty())
        return -1;
    // The path has the depth LoadWebSite searches: m_userID stands as the group, the first
    // "WebSites" as the desktop, and the record name as the site.
    const std::string key = m_desktopsKey + "\\" + m_userID + "\\WebSites\\WebSites\\" + m_userRecordName;
    // Stored unenciphered, because LoadWebSite compares desktopID as it reads it.
    WriteRegistryString(HKEY_LOCAL_MACHINE, key, "desktopID", m_desktopID);
    WriteEnciphered(key, "userID", m_userID);
    WriteEnciphered(key, "userName", m_userName);
    WriteEnciphered(key, "empID", m_empID);
    WriteEnciphered(key, "empName", m_empName);
    WriteEnciphered(key, "departmentID", m_departmentID);
    WriteEnciphered(key, "departmentName", m_departmentName);
    // Writes the joined text, not the m_postIDs list, so LoadWebSite can split it again at the
    // same separator.
    WriteEnciphered(key, "postIDs", m_postIDsText);
    WriteEnciphered(key, "publicUser", std::to_string(m_publicUser));
    return 0;
}

// An empty key restores the located default. A refused key returns -1 and leaves the current one
// in place.
std::int32_t CDesktopInfo::SetDesktopsRegKey(const std::string &key)
{
    if (!key.empty())
    {
        // A page names the key; it may only lead into the suite's own part of the registry.
        const std::string lower = platform::LowerAscii(key);
        // Searching backwards from position 0 tests the start of the key only. Both sides are in
        // lower case, so the case in which the key is written doesn't matter.
        if (lower.rfind(VendorPrefix(LocatedDesktopsKey()), 0) != 0 || key.find("..") != std::string::npos)
            return -1;
        // Must be set before the reload, since LoadWebSite searches below m_desktopsKey. The
        // outcome of that search does not affect the return value.
        m_desktopsKey = key;
        if (!m_desktopID.empty())
            LoadWebSite(m_desktopID, 1);
    }
    else
    {
        m_desktopsKey = LocatedDesktopsKey();
    }
    m_desktopsKey = TrimRightA(m_desktopsKey, '\\');
    return 0;
}
