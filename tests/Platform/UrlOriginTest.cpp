// A redirect's target compared with the address it answered: only the same scheme, host and port pass.

#include "Platform/UrlOrigin.h"

#include <gtest/gtest.h>

TEST(UrlOriginTest, OriginsAreWrittenOneWay)
{
    EXPECT_EQ(platform::OriginOf("HTTPS://Books.Example/a/b?c"), "https://books.example:443");
    EXPECT_EQ(platform::OriginOf("http://user:pw@127.0.0.1:0080/x"), "http://127.0.0.1:80");
    EXPECT_EQ(platform::OriginOf("http://[::1]:8080"), "http://[::1]:8080");
    EXPECT_EQ(platform::OriginOf("http://[::1]/"), "http://[::1]:80");
    for (const char *refused : {"ftp://host/x", "file:///etc/passwd", "http://", "http://host:12x/", "/relative"})
        EXPECT_EQ(platform::OriginOf(refused), "") << refused;
}

TEST(UrlOriginTest, ALocationStaysAtItsRequestsOriginOrIsRefused)
{
    const char *from = "http://127.0.0.1:8080/app/files/a.png";
    struct Case
    {
        const char *location;
        bool stays;
    };
    const Case cases[] = {
        {"/app/files/b.png", true},
        {"b.png?x=1", true},
        {"HTTP://127.0.0.1:8080/other", true},
        {"//127.0.0.1:8080/other", true},
        {"http://127.0.0.1:8081/app/files/a.png", false},
        {"https://127.0.0.1:8080/app/files/a.png", false},
        {"//evil.example/a.png", false},
        {"http://127.0.0.1:8080@evil.example/a.png", false},
        {"/\\evil.example/a.png", false},
        {"\\\\evil.example/a.png", false},
        {"http:evil.example/a.png", false},
        {"javascript:alert(1)", false},
        {"  http://evil.example/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::StaysAtOrigin(from, c.location), c.stays) << c.location;
    EXPECT_FALSE(platform::StaysAtOrigin("ftp://host/x", "/y"));
}
