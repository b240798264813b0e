#pragma once

// CDesktopInfo: the web site that serves one desktop id, found in the desktops area of the machine
// registry, and what the forms runtime takes from it: the server address, the signed-in user's identity
// and posts, and the registry keys of the site. Every parser owns one. Reading a site lives with the
// network client, whose cipher the user values are stored in (BaseLib/HttpClient/DesktopWebSite.cpp).

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CDesktopInfo
{
public:
    // The desktops key used when the registry names none; a key a page names must lie under its vendor key.
    static constexpr const char *kDefaultDesktopsKey = "SOFTWARE\\TivraSoft\\Desktops";
    static constexpr std::int32_t kActive = 10;
    static constexpr std::int32_t kInactive = 11;

    // The desktops key from the registry's locator value (read by the registry operations).
    CDesktopInfo();
    virtual ~CDesktopInfo() = default;

    // 0 found (or no search asked), -1 when no site serves the id (the other fields keep their values).
    std::int32_t LoadWebSite(const std::string &desktopID, int search);
    // A key outside the suite's vendor key, or with ".." in it, is refused (-1) and nothing changes.
    std::int32_t SetDesktopsRegKey(const std::string &key);
    std::int32_t GetSystemHost(std::string &host) const;
    std::int32_t SaveUserRecord();
    std::int32_t SaveLastTime();
    // 10 when the site was active within the last minute, 11 otherwise.
    virtual std::int32_t GetActivityState();
    std::int32_t GetActivityStateAt(std::time_t now);

    const std::string &GetDesktopID() const { return m_desktopID; }
    const std::string &GetDesktopRegKey() const { return m_desktopsKey; }
    const std::string &GetWebSiteRegKey() const { return m_webSiteKey; }
    const std::string &GetWebSiteName() const { return m_webSiteName; }
    // The process-wide system URL when one is set, else the site's.
    std::string GetSystemURL() const;
    const std::string &GetUserID() const { return m_userID; }
    void SetUserID(const std::string &userID) { m_userID = userID; }
    const std::string &GetUserName() const { return m_userName; }
    const std::string &GetDepartmentID() const { return m_departmentID; }
    const std::string &GetDepartmentName() const { return m_departmentName; }
    std::vector<std::string> &GetPostIDs() { return m_postIDs; }
    std::int32_t GetPublicUser() const { return m_publicUser; }
    void SetUserRecordName(const std::string &name) { m_userRecordName = name; }

    // The desktops key the registry's locator names, or the default.
    static std::string LocatedDesktopsKey();

private:
    std::vector<std::string> m_postIDs;
    std::string m_desktopID;
    std::string m_userRecordName;
    std::string m_userID;
    std::string m_userName;
    std::string m_empID;
    std::string m_empName;
    std::string m_departmentID;
    std::string m_departmentName;
    std::string m_postIDsText;
    std::string m_desktopsKey;
    std::string m_systemURL;
    std::string m_webSiteName;
    std::string m_webSiteKey;
    std::int32_t m_publicUser = 1;
};

// The vendor's program folder on this system: "/opt/" and the vendor part of the desktops key.
void GetVendorProgramDir(std::string &folder);
