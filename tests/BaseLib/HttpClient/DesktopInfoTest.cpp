/*
 * Checks how a desktop id is turned into a web site record held in the registry. The fixture
 * writes three sites in two groups, and each test loads one by id and compares the values, the
 * address fallbacks, the accepted registry keys or the activity state. The process-wide system
 * address is not part of any CDesktopInfo, so it is cleared both before and after a test to keep
 * one test from changing the next.
 */
#include "BaseLib/Core/DesktopInfo.h"

#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/BaseFunctionRegistry.h"
#include "BaseLib/HttpClient/ServerClient.h"
#include "BaseLib/HttpClient/TextCipher.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const std::string kDesktops = "SOFTWARE\\TivraSoft\\Desktops";

// Encrypt works in place, so the text is copied first. A failed encryption is reported but the
// helper still returns, because a fatal assertion cannot be used in a function that returns a
// value.
std::string Enciphered(const std::string &text)
{
    std::string value = text;
    EXPECT_EQ(CTextCipher::Encrypt(value, 0, 1), 0);
    return value;
}

// Two groups whose sites serve the same desktop id; the first in key order wins.
class DesktopInfoTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        SetProcessSystemURL("");
        Site("A-Group\\Desk\\WebSites\\main", "Desk01", "lib.example:8080/app//");
        Write("A-Group\\Desk\\WebSites\\main", "userID", Enciphered("u7"));
        Write("A-Group\\Desk\\WebSites\\main", "userName", Enciphered("王小明"));
        Write("A-Group\\Desk\\WebSites\\main", "postIDs", Enciphered("p1、p2、p3"));
        Write("A-Group\\Desk\\WebSites\\main", "publicUser", Enciphered("0"));
        // Stored without enciphering and expected back unchanged, so reading must pass plain text
        // through as well as decipher the other values.
        Write("A-Group\\Desk\\WebSites\\main", "departmentID", "plain-dept");
        // The same id as Desk01 in other letter case. The lookup of "DESK01" must still return the
        // A-Group site, so case is ignored and key order decides.
        Site("B-Group\\Desk\\WebSites\\second", "DESK01", "other.example");
        // The empty address means systemURL is not written here. The site key named "shared"
        // outside the desktops, written next, has to supply it.
        Site("B-Group\\Desk\\WebSites\\shared", "Desk02", "");
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TivraSoft\\WebSites\\shared", "systemURL",
                                      "shared.example/forms/"),
                  0);
    }
    void TearDown() override
    {
        SetProcessSystemURL("");
        IsolatedTest::TearDown();
    }
    static void Write(const std::string &site, const char *name, const std::string &value)
    {
        // A fatal assertion returns only from this helper. The test is marked as failed, but SetUp
        // goes on with its next write.
        ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, kDesktops + "\\" + site, name, value), 0);
    }
    static void Site(const std::string &site, const std::string &id, const std::string &url)
    {
        Write(site, "desktopID", id);
        if (!url.empty())
            Write(site, "systemURL", url);
    }
};

TEST_F(DesktopInfoTest, FirstSiteOfTheDesktopWins)
{
    CDesktopInfo desktop;
    EXPECT_EQ(desktop.GetDesktopRegKey(), kDesktops);
    ASSERT_EQ(desktop.LoadWebSite("DESK01", 1), 0);
    EXPECT_EQ(desktop.GetWebSiteName(), "main");
    EXPECT_EQ(desktop.GetWebSiteRegKey(), kDesktops + "\\A-Group\\Desk\\WebSites\\main");
    // The stored address ends in two slashes and both are gone, while the path "/app" stays.
    // GetSystemHost below also cuts the path and keeps the port: "lib.example:8080/app" gives
    // "lib.example:8080".
    EXPECT_EQ(desktop.GetSystemURL(), "lib.example:8080/app");
    EXPECT_EQ(desktop.GetUserID(), "u7");
    EXPECT_EQ(desktop.GetUserName(), "王小明");
    EXPECT_EQ(desktop.GetDepartmentID(), "plain-dept");
    EXPECT_EQ(desktop.GetPostIDs(), (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(desktop.GetPublicUser(), 1);
    std::string host;
    EXPECT_EQ(desktop.GetSystemHost(host), 0);
    EXPECT_EQ(host, "lib.example:8080");

    // The shared site key gives the address a site lacks; a process-wide address overrides both.
    ASSERT_EQ(desktop.LoadWebSite("desk02", 1), 0);
    EXPECT_EQ(desktop.GetSystemURL(), "shared.example/forms");
    EXPECT_TRUE(desktop.GetPostIDs().empty());
    SetProcessSystemURL("override.example/x");
    EXPECT_EQ(desktop.GetSystemURL(), "override.example/x");
    SetProcessSystemURL("");

    // No site: -1, the previous values stay; no search: only the id changes.
    EXPECT_EQ(desktop.LoadWebSite("nowhere", 1), -1);
    EXPECT_EQ(desktop.GetWebSiteName(), "shared");
    EXPECT_EQ(desktop.LoadWebSite("quiet", 0), 0);
    EXPECT_EQ(desktop.GetDesktopID(), "quiet");
    EXPECT_EQ(desktop.GetWebSiteName(), "shared");
}

TEST_F(DesktopInfoTest, PageNamedKeysStayUnderTheSuitesOwnKey)
{
    CDesktopInfo desktop;
    // With 0 only the id is stored, as the first test shows. The site name "main" found further
    // down must therefore come from a search made during the key calls in between.
    desktop.LoadWebSite("Desk01", 0);
    EXPECT_EQ(desktop.SetDesktopsRegKey("SOFTWARE\\Elsewhere\\Desktops"), -1);
    // This key starts with the permitted prefix but climbs out of it through "..", so comparing
    // the prefix alone would not be enough to refuse it.
    EXPECT_EQ(desktop.SetDesktopsRegKey("SOFTWARE\\TivraSoft\\..\\Elsewhere"), -1);
    EXPECT_EQ(desktop.GetDesktopRegKey(), kDesktops);
    // A trailing backslash is accepted and dropped, so the key reads back in the same form as the
    // default.
    EXPECT_EQ(desktop.SetDesktopsRegKey(kDesktops + "\\"), 0);
    EXPECT_EQ(desktop.GetDesktopRegKey(), kDesktops);
    EXPECT_EQ(desktop.GetWebSiteName(), "main");
    EXPECT_EQ(desktop.SetDesktopsRegKey(""), 0);
    EXPECT_EQ(desktop.GetDesktopRegKey(), kDesktops);

    // The starting text makes sure that the folder compared below was really written by the call.
    std::string folder = "untouched";
    GetVendorProgramDir(folder);
    EXPECT_EQ(folder, "/opt/TivraSoft");
}

TEST_F(DesktopInfoTest, ActivityFromTheLastStamp)
{
    CDesktopInfo desktop;
    ASSERT_EQ(desktop.LoadWebSite("Desk01", 1), 0);
    // The fixture writes no lastTime value, and a site without a stamp counts as inactive.
    EXPECT_EQ(desktop.GetActivityState(), CDesktopInfo::kInactive);
    ASSERT_EQ(desktop.SaveLastTime(), 0);
    std::string stamp;
    ASSERT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, desktop.GetWebSiteRegKey(), "lastTime", stamp), 0);
    std::time_t last = 0;
    ASSERT_EQ(ParseTimeString(stamp.c_str(), last), 0);
    // Times are taken relative to the stamp read back, so the result does not depend on how fast
    // the test runs. An age of 59 seconds is active and 60 is not; an age of -5, a stamp slightly
    // in the future, still counts as active.
    EXPECT_EQ(desktop.GetActivityStateAt(last + 59), CDesktopInfo::kActive);
    EXPECT_EQ(desktop.GetActivityStateAt(last + 60), CDesktopInfo::kInactive);
    EXPECT_EQ(desktop.GetActivityStateAt(last - 5), CDesktopInfo::kActive);
}

} // namespace
