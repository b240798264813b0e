// The forms host's start options: "--name value" pairs or the loader's "name=value&..." text, with the
// server address and the page names checked before anything is fetched.

#include "forms-host/FormsHostOptions.h"

#include <gtest/gtest.h>

namespace
{
// Argument lists, each beginning with the program's name as on a real command line, go through the
// options parser, and the tests check the fields it fills and the addresses built from them.
// Nothing is fetched; only texts are compared. The first test covers both spellings and the
// defaults, the second the scheme of the built addresses, and the third the input that must be
// turned down with a message.
TEST(FormsHostOptionsTest, OptionsComeAsPairsOrAsTheLoadersText)
{
    FormsHostOptions options;
    QString error;
    ASSERT_TRUE(FormsHostOptions::Parse({"forms-host", "--system-url", "127.0.0.1:8080/app", "--screenshot", "/tmp/a.png"},
                                        options, error))
        << error.toStdString();
    EXPECT_EQ(options.PageURL(), QStringLiteral("http://127.0.0.1:8080/app/format/release/format1/books.htm"));
    EXPECT_EQ(options.FormatURL(), QStringLiteral("http://127.0.0.1:8080/app/format/release/format2/F_BOOKS.xml"));
    EXPECT_EQ(options.screenshot, QStringLiteral("/tmp/a.png"));

    // The loader's text is one single argument and uses its own names, such as systemurl for
    // --system-url. The address is kept as given; the scheme is added only when a full address is
    // built.
    FormsHostOptions loader;
    ASSERT_TRUE(FormsHostOptions::Parse({"forms-host", QStringLiteral("systemurl=127.0.0.1:9/app&edittitle=红楼梦&quit=1")},
                                        loader, error))
        << error.toStdString();
    EXPECT_EQ(loader.systemURL, QStringLiteral("127.0.0.1:9/app"));
    EXPECT_EQ(loader.editTitle, QStringLiteral("红楼梦"));
    EXPECT_TRUE(loader.quitAfterScreenshot);

    // A record key opens the record form.
    FormsHostOptions record;
    EXPECT_EQ(record.desktopID, QStringLiteral("1")) << "a desktop unless one is named";
    // No page or format is named here, yet the record key alone moves the defaults from books.htm
    // and F_BOOKS to book.htm and F_BOOK.
    ASSERT_TRUE(FormsHostOptions::Parse({"forms-host", "systemurl=127.0.0.1:9/app&record=B07&desktopID=D-7"}, record,
                                        error))
        << error.toStdString();
    EXPECT_EQ(record.record, QStringLiteral("B07"));
    EXPECT_EQ(record.desktopID, QStringLiteral("D-7"));
    EXPECT_EQ(record.PageURL(), QStringLiteral("http://127.0.0.1:9/app/format/release/format1/book.htm"));
    EXPECT_EQ(record.FormatURL(), QStringLiteral("http://127.0.0.1:9/app/format/release/format2/F_BOOK.xml"));
}

TEST(FormsHostOptionsTest, TheAddressesTakeTheSchemeOfTheSystemAddress)
{
    const std::pair<const char *, const char *> cases[] = {
        {"127.0.0.1:8080/app", "http://127.0.0.1:8080/app/format/release/format1/books.htm"},
        {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080/app/format/release/format1/books.htm"},
        {"https://127.0.0.1:8443/app", "https://127.0.0.1:8443/app/format/release/format1/books.htm"},
        {"HTTPS://forms.example/app", "https://forms.example/app/format/release/format1/books.htm"},
    };
    for (const auto &[given, page] : cases)
    {
        FormsHostOptions options;
        QString error;
        ASSERT_TRUE(FormsHostOptions::Parse({"forms-host", "--system-url", given}, options, error)) << given;
        EXPECT_EQ(options.PageURL(), QString::fromUtf8(page)) << given;
        EXPECT_TRUE(options.FormatURL().startsWith(options.SystemAddress() + "/format/release/format2/")) << given;
    }
}

TEST(FormsHostOptionsTest, BadOptionsAreRefusedWithAReason)
{
    // From the unknown option on, each list breaks one rule. The entries with a valid address show
    // that the other values are checked too: page and format names may not contain a path, the
    // width must be a number, and the desktop may not be empty.
    const QStringList refused[] = {
        {"forms-host"},
        {"forms-host", "--system-url"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--colour", "red"},
        {"forms-host", "--system-url", "evil.example/app?x=1"},
        {"forms-host", "--system-url", "ftp://127.0.0.1:1/app"},
        {"forms-host", "--system-url", "https://"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--page", "../../etc/passwd"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--format", "a/b"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--width", "wide"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--record", "B01' OR '1'='1"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--desktop", "1&debug=1"},
        {"forms-host", "--system-url", "127.0.0.1:1/app", "--desktop", ""},
    };
    for (const QStringList &arguments : refused)
    {
        // Options and message are new for each list, so a message left by an earlier one cannot
        // satisfy the check below.
        FormsHostOptions options;
        QString error;
        EXPECT_FALSE(FormsHostOptions::Parse(arguments, options, error)) << arguments.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}
} // namespace
