// The markup a rich-text box keeps of a stored or typed text: formatting stays, code and outside loads go.

#include "BaseLib/HtmlDOM/RichTextMarkup.h"

#include <gtest/gtest.h>

namespace
{
using richtextmarkup::IsServicePicture;
using richtextmarkup::KeepAllowedUtf8;

// Host, port and path without a scheme, so pictures of the service match under http as well as
// https.
const char kSystem[] = "127.0.0.1:8080/app";

// A text as it comes in and the exact markup expected back; an empty kept text means that nothing
// of it was allowed.
struct Case
{
    const char *given;
    const char *kept;
};

// Compares whole results, so both what is dropped and how the rest is written out are fixed. The
// output is the parsed tree written anew: a table gains its tbody, a style ends in a semicolon,
// and &quot; in running text comes back as a plain quote.
TEST(RichTextMarkupTest, FormattingListsTablesAndLinksStayWhileCodeGoes)
{
    // Styles are judged one declaration at a time: beside a dropped background-image, "color: red"
    // stays, and the style attribute goes once nothing is left in it. Sizes have bounds, so a
    // height of 120px stays and 601px goes, as do a width of 50% and one of 101%. Disguises do not
    // help: "jav&#x09;ascript:" has a tab inside its scheme and still loses its href, and a colour
    // written with a CSS escape is dropped.
    const Case cases[] = {
        // Kept as written.
        {"<p><b>bold</b> <i>it</i> <u>u</u> <font color=\"#cc0000\" face=\"SimSun\" size=\"3\">f</font></p>",
         "<p><b>bold</b> <i>it</i> <u>u</u> <font color=\"#cc0000\" face=\"SimSun\" size=\"3\">f</font></p>"},
        {"a<br>b<div align=\"center\">c</div>", "a<br>b<div align=\"center\">c</div>"},
        {"<ul><li>1</li></ul><ol start=\"3\"><li>2</li></ol>", "<ul><li>1</li></ul><ol start=\"3\"><li>2</li></ol>"},
        {"<table border=\"1\"><tr><td colspan=\"2\">x</td></tr></table>",
         "<table border=\"1\"><tbody><tr><td colspan=\"2\">x</td></tr></tbody></table>"},
        {"<a href=\"https://example.org/a?b=1&amp;c=2\">l</a>", "<a href=\"https://example.org/a?b=1&amp;c=2\">l</a>"},
        {"<span style=\"color: rgb(204, 0, 0); font-weight: bold\">r</span>",
         "<span style=\"color: rgb(204, 0, 0); font-weight: bold;\">r</span>"},
        {"<img src=\"../../../system/DataSource/DownLoadImage.aspx?RUID=R1a2\" width=\"48\">",
         "<img src=\"../../../system/DataSource/DownLoadImage.aspx?RUID=R1a2\" width=\"48\">"},
        {"<img src=\"http://127.0.0.1:8080/app/system/DataSource/DownloadImage.aspx?RUID=R1\">",
         "<img src=\"http://127.0.0.1:8080/app/system/DataSource/DownloadImage.aspx?RUID=R1\">"},
        {"1 &lt; 2 &amp; &quot;q&quot;", "1 &lt; 2 &amp; \"q\""},
        // Code goes with what it holds.
        {"<img src=x onerror=\"alert(1)\">t", "t"},
        {"<script>alert(1)</script>t", "t"},
        {"<p onclick=\"go()\" id=\"_ctrlPart_atCover_OpOpen_F1_\" class=\"x\">t</p>", "<p>t</p>"},
        {"<a href=\"javascript:alert(1)\">l</a>", "<a>l</a>"},
        {"<a href=\" jav&#x09;ascript:alert(1)\">l</a>", "<a>l</a>"},
        {"<a href=\"file:///etc/hostname\">l</a><a href=\"data:text/html,x\">m</a>", "<a>l</a><a>m</a>"},
        {"<iframe src=\"http://evil/\"></iframe><frameset></frameset><object data=x></object><embed src=x>t", "t"},
        {"<svg><script>alert(1)</script></svg><math><mi>x</mi></math>t", "t"},
        {"<style>body{background:url(http://evil/)}</style>t", "t"},
        {"<form action=\"http://evil/\"><input name=a><button>b</button>t</form>", "t"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=http://evil/\"><base href=\"http://evil/\">t", "t"},
        {"<!-- c --><template><img src=x onerror=a()></template>t", "t"},
        // Styles that load anything, and pictures from anywhere else.
        {"<span style=\"background-image: url(http://evil/x.png); color: red\">s</span>",
         "<span style=\"color: red;\">s</span>"},
        {"<span style=\"width: expression(alert(1))\">s</span>", "<span>s</span>"},
        {"<span style=\"color: re\\64\">s</span>", "<span>s</span>"},
        {"<img src=\"http://evil/DownloadImage.aspx?RUID=R1\">", ""},
        {"<img src=\"//evil/app/DownloadImage.aspx?RUID=R1\">", ""},
        {"<img src=\"file:///home/u/a.png\"><img src=\"data:image/png;base64,AAAA\">", ""},
        {"<img src=\"DownloadImage.aspx?RUID=R1&amp;x=javascript:1\">", ""},
        {"<img src=\"javascript:x/DownloadImage.aspx?RUID=R1\">", ""},
        // Styles that would let the text leave or cover its box go; the text's own formatting stays.
        {"<a href=\"http://example.org/\" style=\"float: left; width: 4000px; height: 4000px; margin: -2000px; "
         "color: red\">l</a>",
         "<a href=\"http://example.org/\" style=\"color: red;\">l</a>"},
        {"<p style=\"position: absolute; left: 0; top: 0; z-index: 9; transform: scale(40)\">p</p>", "<p>p</p>"},
        {"<span style=\"margin-top: -1px; margin: 0 -5px; text-indent: -99em; letter-spacing: -3px\">s</span>",
         "<span>s</span>"},
        {"<span style=\"width: 100vw; height: 601px; width: 101%; padding: 200px; font-size: 2000px\">s</span>",
         "<span>s</span>"},
        {"<span style=\"line-height: 200; font: bold 300px/1 serif; margin-left: 1e9px\">s</span>", "<span>s</span>"},
        {"<p style=\"margin-left: 10px; padding: 2px 4pt; width: 50%; height: 120px; line-height: 1.5; "
         "text-indent: 2em; border: 1px solid #ccc; font: bold 12px serif; clear: both\">p</p>",
         "<p style=\"margin-left: 10px; padding: 2px 4pt; width: 50%; height: 120px; line-height: 1.5; "
         "text-indent: 2em; border: 1px solid #ccc; font: bold 12px serif; clear: both;\">p</p>"},
        // Unknown elements leave their text.
        {"<article><center>c</center><marquee>m</marquee></article>", "cm"},
        {"</div></body></html><b>after</b>", "<b>after</b>"},
    };
    for (const Case &one : cases)
    {
        // An empty optional means that the text as a whole was refused, which differs from an
        // empty string, where the text was accepted but nothing in it was allowed.
        const std::optional<std::string> kept = KeepAllowedUtf8(one.given, kSystem);
        ASSERT_TRUE(kept) << one.given;
        EXPECT_EQ(*kept, one.kept) << one.given;
        // What is kept stays as it is when it comes again.
        EXPECT_EQ(KeepAllowedUtf8(*kept, kSystem).value_or("<none>"), *kept) << one.given;
    }
}

TEST(RichTextMarkupTest, ChineseTextInTheSystemCodePageComesBackInIt)
{
    // This file's texts are compiled in the system code page.
    const std::string given = "<p onmouseover=\"x()\"><b>红楼梦</b>的简介</p><script>y()</script>";
    std::string kept;
    // This variant takes and returns text in the system code page, reporting refusal by its result
    // and giving the markup through the last argument.
    ASSERT_TRUE(richtextmarkup::KeepAllowed(given, kSystem, kept));
    EXPECT_EQ(kept, "<p><b>红楼梦</b>的简介</p>");
    // In GBK 0x81 is the first byte of a two-byte character, so alone it cannot be converted, and
    // the text is refused instead of being kept in part.
    EXPECT_FALSE(richtextmarkup::KeepAllowed("\x81", kSystem, kept));
}

TEST(RichTextMarkupTest, ATextTooDeepOrTooLargeIsNotKept)
{
    std::string deep;
    // 30000 levels of five bytes make 150,000 bytes, far below the 5,242,880 of the next check, so
    // it is the depth that gets this text refused. The next one is flat and is refused for its
    // size.
    for (int level = 0; level < 30000; ++level)
        deep += "<div>";
    EXPECT_FALSE(KeepAllowedUtf8(deep, kSystem));
    EXPECT_FALSE(KeepAllowedUtf8(std::string(5 * 1024 * 1024, 'x'), kSystem));
    std::string nested;
    // Deep nesting below the limit is kept. 5000 opening tags of six bytes put the "t" at offset
    // 30000, directly followed by the first closing tag, which the input lacked. Had the text been
    // refused, find would give npos.
    for (int level = 0; level < 5000; ++level)
        nested += "<span>";
    EXPECT_EQ(KeepAllowedUtf8(nested + "t", kSystem).value_or("<none>").find("t</span>"), 5000u * 6);
}

TEST(RichTextMarkupTest, OnlyTheServicesPicturePageCountsAsItsPicture)
{
    // A relative address is accepted without a host to compare, as it is resolved against the page
    // it stands in.
    EXPECT_TRUE(IsServicePicture("../../../system/DataSource/DownLoadImage.aspx?RUID=R1", kSystem));
    // The page's name is matched without regard to case, and it may lie in any folder below the
    // system's path.
    EXPECT_TRUE(IsServicePicture("https://127.0.0.1:8080/app/x/downloadimage.aspx?RUID=R1", kSystem));
    // The host and port are right but the path is not below "/app", so the same server does not
    // suffice.
    EXPECT_FALSE(IsServicePicture("http://127.0.0.1:8080/other/DownloadImage.aspx?RUID=R1", kSystem));
    EXPECT_FALSE(IsServicePicture("http://127.0.0.1:8080/app/DownloadImage.aspx?RUID=R1", ""));
    EXPECT_FALSE(IsServicePicture("../Upload.aspx?RUID=R1", kSystem));
    // The RUID must be there and have a value; the page's name alone does not make a picture
    // address.
    EXPECT_FALSE(IsServicePicture("../DownloadImage.aspx?RUID=", kSystem));
    EXPECT_FALSE(IsServicePicture("../DownloadImage.aspx", kSystem));
}
} // namespace
