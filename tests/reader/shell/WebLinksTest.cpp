/*
 * Checks the functions that build web addresses, those that take apart a hand-off command, and the
 * gate in front of the browser. Each test calls its function directly with literal text, so no
 * result of one step feeds the next. The browser test swaps in a recording function, so accepted
 * addresses are collected instead of opened.
 */
#include "reader/shell/WebLinks.h"
#include "reader/shell/BrowserOpener.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace
{

using weblinks::parseHandOffCommand;
using Values = QMap<QString, QString>;

TEST(WebLinksTest, TheBaseIsTheInstitutionsAddressOrTheWebSite)
{
    // An empty first address falls back to the second, which gains a slash; a given first address
    // comes back unchanged, with or without its slash.
    EXPECT_EQ(weblinks::linkBase(QString(), "https://site.example"), "https://site.example/");
    EXPECT_EQ(weblinks::linkBase("https://lib.example/web", "https://site.example"), "https://lib.example/web");
    EXPECT_EQ(weblinks::linkBase("https://lib.example/web/", "https://site.example"), "https://lib.example/web/");
}

TEST(WebLinksTest, LinksWithAndWithoutABook)
{
    // The flag decides, not the id: with false "ignored" is dropped and the token is sent, with
    // true ruid and typecode appear and "tok" is left out.
    EXPECT_EQ(weblinks::webLink("https://s/", "Account/opacLoginBySso", false, "ignored", "100", "a.b-c_d"),
              "https://s/Account/opacLoginBySso?pinst=100&_qvtoken=a.b-c_d");
    EXPECT_EQ(weblinks::webLink("https://s/", "onlineepub", true, "b7", "100", "tok"),
              "https://s/onlineepub?ruid=b7&pinst=100&typecode=ebook");
    // Without a session the token item stays, empty.
    EXPECT_EQ(weblinks::webLink("https://s/", "Manual/FeedBack", false, QString(), "100", QString()),
              "https://s/Manual/FeedBack?pinst=100&_qvtoken=");
}

TEST(WebLinksTest, ValuesCannotAddQueryItems)
{
    // The "&" and "=" inside the id become %26 and %3D, so "pinst=999" stays part of the ruid
    // value.
    const QString link = weblinks::webLink("https://s/", "onlineepub", true, "7&pinst=999", "1=2", "t");
    EXPECT_EQ(link, "https://s/onlineepub?ruid=7%26pinst%3D999&pinst=1%3D2&typecode=ebook");
    EXPECT_EQ(QUrl(link).query(QUrl::FullyDecoded).count("pinst="), 2); // one item and the encoded text
    EXPECT_EQ(weblinks::webLink("https://s/", "p", false, {}, QStringLiteral("图书馆"), "a b"),
              "https://s/p?pinst=%E5%9B%BE%E4%B9%A6%E9%A6%86&_qvtoken=a%20b");
}

TEST(WebLinksTest, HandOffCommandTable)
{
    struct Case
    {
        QString command;
        Values expected;
    };
    // A result needs exactly three items after one leading "&" is removed; two or four give an
    // empty map. An empty item counts, as in "a=1&&bookid=7", but adds no key. An item with two
    // "=" is dropped, and type keeps its key but loses its value.
    const QList<Case> cases{
        {"&a=1&bookid=7&type=x", {{"a", "1"}, {"bookid", "7"}, {"type", ""}}},
        {"a=1&&bookid=7", {{"a", "1"}, {"bookid", "7"}}},
        {"bookid=7&a=1", {}},
        {"a=1&b=2&c=3&bookid=7", {}},
        {"bookid=7=8&a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"&&a=1&bookid=2", {{"a", "1"}, {"bookid", "2"}}}, // one "&" removed, an empty first item
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHandOffCommand(c.command), c.expected) << c.command.toStdString();
}

TEST(WebLinksTest, OnlyACommandWithoutAmpersandIsPercentDecoded)
{
    EXPECT_EQ(weblinks::decodeHandOffCommand("bookid%3D7%26a%3D1%26type%3D2"), "bookid=7&a=1&type=2");
    // The "&" marks the text as already plain, so %41 must not turn into "A".
    EXPECT_EQ(weblinks::decodeHandOffCommand("bookid=7%41&a=1&type=2"), "bookid=7%41&a=1&type=2");
    EXPECT_EQ(weblinks::decodeHandOffCommand("name%3D%E4%B9%A6"), QStringLiteral("name=书"));
}

TEST(WebLinksTest, OnlyAWellFormedBookIdMayDriveADownload)
{
    EXPECT_TRUE(weblinks::isAcceptableHandOff({{"bookid", "b-7_X"}, {"type", ""}, {"x", "1"}}));
    for (const QString &id : {QString(), QString("../etc"), QString("a/b"), QString("7&x=1"), QString("书"),
                              QString(65, 'a'), QString("http://x")})
        EXPECT_FALSE(weblinks::isAcceptableHandOff({{"bookid", id}})) << id.toStdString();
    // One key with a space refuses the whole command, although its bookid is good.
    EXPECT_FALSE(weblinks::isAcceptableHandOff({{"bookid", "7"}, {"file path", "1"}}));
    EXPECT_FALSE(weblinks::isAcceptableHandOff({{"a", "1"}}));
}

TEST(WebLinksTest, OnlyWebLinksReachTheBrowser)
{
    QList<QUrl> opened;
    browser::OpenerScope scope([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    EXPECT_TRUE(browser::open(QUrl("https://site.example/onlineepub?ruid=1")));
    EXPECT_TRUE(browser::open(QUrl("http://127.0.0.1:8080/x")));
    for (const char *refused : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "ftp://h/x",
                                "smb://host/share", "https://", "mailto:a@b"})
        EXPECT_FALSE(browser::open(QUrl(refused))) << refused;
    // Counts only the two accepted links, so a refused one never got as far as the opener.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
