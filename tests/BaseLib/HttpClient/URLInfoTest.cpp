/*
 * Checks how CURLInfo takes an address apart, puts it together again and resolves relative
 * addresses. The constructor or SetURL fills the parts and the parameter list, and Format and
 * FormatFull build text from the parts. The query is kept both as raw text and as split pairs, and
 * the two can differ.
 */
#include <gtest/gtest.h>

#include "BaseLib/HttpClient/URLInfo.h"

namespace
{
TEST(URLInfoTest, SplitsPathQueryAndPairs)
{
    CURLInfo url("http://host/dir/sub/page.aspx?id=5&name=a%20b");
    EXPECT_EQ(url.GetScheme(), "http");
    EXPECT_EQ(url.GetServer(), "host");
    EXPECT_EQ(url.GetPort(), 80);
    EXPECT_EQ(url.GetPath(), "/dir/sub/");
    EXPECT_EQ(url.GetFileName(), "page.aspx");
    EXPECT_EQ(url.GetQuery(), "id=5&name=a%20b");
    EXPECT_EQ(url.GetObject(), "/dir/sub/page.aspx?id=5&name=a%20b");
    ASSERT_EQ(url.GetParameterCount(), 2);
    std::string name, value;
    url.GetParameter(0, name, value);
    EXPECT_EQ(name, "id");
    EXPECT_EQ(value, "5");
    url.GetParameter(1, name, value);
    EXPECT_EQ(name, "name");
    EXPECT_EQ(value, "a%20b");
    // An index past the end clears both outputs, while GetParameterValue below leaves its output
    // as it was when the name is missing.
    url.GetParameter(2, name, value);
    EXPECT_TRUE(name.empty() && value.empty());
    // Format stops at the file name; only FormatFull adds the query.
    EXPECT_EQ(url.Format(), "http://host/dir/sub/page.aspx");
    EXPECT_EQ(url.FormatFull(), "http://host/dir/sub/page.aspx?id=5&name=a%20b");
    std::string found = "unchanged";
    url.GetParameterValue("missing", found);
    EXPECT_EQ(found, "unchanged");
    url.GetParameterValue("id", found);
    EXPECT_EQ(found, "5");
}

TEST(URLInfoTest, PortsAndSchemes)
{
    struct Case
    {
        const char *address;
        const char *scheme;
        int port;
        const char *host;
        const char *format;
    };
    // The port appears in the host text only when it differs from the scheme's default, 80 or 443.
    // The scheme is put in lower case but the host keeps its case, an empty path becomes a slash,
    // and user name and password are left out of the formatted text.
    const Case cases[] = {
        {"http://host:8080/a/b.aspx", "http", 8080, "host:8080", "http://host:8080/a/b.aspx"},
        {"https://secure.example/x", "https", 443, "secure.example", "https://secure.example/x"},
        {"https://secure.example:8443/x", "https", 8443, "secure.example:8443", "https://secure.example:8443/x"},
        {"HTTP://Host", "http", 80, "Host", "http://Host/"},
        {"http://user:pw@host:81/", "http", 81, "host:81", "http://host:81/"},
    };
    for (const Case &c : cases)
    {
        CURLInfo url(c.address);
        EXPECT_EQ(url.GetScheme(), c.scheme) << c.address;
        EXPECT_EQ(url.GetPort(), c.port) << c.address;
        EXPECT_EQ(url.GetHost(), c.host) << c.address;
        EXPECT_EQ(url.Format(), c.format) << c.address;
    }
    CURLInfo withUser("http://user:pw@host:81/");
    EXPECT_EQ(withUser.GetUserName(), "user");
    EXPECT_EQ(withUser.GetPassword(), "pw");
}

TEST(URLInfoTest, QueryItemsFollowTheSplittingRules)
{
    // Seven items give three pairs. In na-me%5F1 the hyphen is dropped and %5F becomes an
    // underscore, giving name_1, while the value %41 stays encoded. The items a, a=b=c, x= and the
    // empty one are dropped: no equals sign, two of them, no value, nothing at all. The item =b
    // stays with an empty name.
    CURLInfo url("http://h/p?na-me%5F1=v&a&a=b=c&x=&=b&&k=%41");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::int32_t i = 0; i < url.GetParameterCount(); ++i)
    {
        std::string name, value;
        url.GetParameter(i, name, value);
        pairs.emplace_back(name, value);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"name_1", "v"}, {"", "b"}, {"k", "%41"}};
    EXPECT_EQ(pairs, expected);
}

TEST(URLInfoTest, NewAddressReplacesEveryPart)
{
    CURLInfo url("http://host:8080/dir/page.aspx?id=5");
    url.SetURL("http://other/index.htm");
    EXPECT_EQ(url.GetQuery(), "");
    EXPECT_EQ(url.GetParameterCount(), 0);
    EXPECT_EQ(url.GetPort(), 80);
    EXPECT_EQ(url.FormatFull(), "http://other/index.htm");
    // A refused address does not bring back the earlier one: the parts are empty afterwards.
    EXPECT_FALSE(url.SetURL("not an address"));
    EXPECT_EQ(url.GetServer(), "");
    EXPECT_EQ(url.GetFileName(), "");
}

TEST(URLInfoTest, RelativeAddresses)
{
    CURLInfo base("http://host/a/b/page.htm");
    // From /a/b/ the two dots lead up to /a/, so the result is /a/c/d.htm. A full address, as in
    // the last case, ignores the base.
    EXPECT_EQ(CURLInfo(base, "../c/d.htm").Format(), "http://host/a/c/d.htm");
    EXPECT_EQ(CURLInfo("http://host/a/b/page.htm", "e.htm").Format(), "http://host/a/b/e.htm");
    EXPECT_EQ(CURLInfo(base, "https://elsewhere/x.htm").Format(), "https://elsewhere/x.htm");
}

TEST(URLInfoTest, AddedParameterLeavesQueryText)
{
    CURLInfo url("http://h/p?a=1");
    // Adds to the pair list only; the query text still shows what was parsed.
    url.AddParameter("b", "2");
    EXPECT_EQ(url.GetParameterCount(), 2);
    EXPECT_EQ(url.GetQuery(), "a=1");
}
} // namespace
