#include "reader/shell/BookLending.h"
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ReadRules.h"
#include "reader/shell/ShelfController.h"
#include "tests/reader/shell/FakeLendingWindow.h"
#include "tests/reader/support/ReaderTest.h"

#include <gtest/gtest.h>

namespace
{

class BookLendingTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        DefaultShelf &shelf = controller.shelf();
        shelf.setFileName(DataFolder::current().bookShelfFile());
        shelf.addBook(
            makeAttributeMap(
                {{"bookid", "b1"}, {"userid", "u1"}, {"filepath", "/books/u1/b1/b1.qvbf"}, {"readprogress", "0.35"}}),
            "b1");
        lending = std::make_unique<BookLending>(controller, nullptr, rules, &host.windowWidget);
        lending->attach(host.roles());
    }

    readertest::FakeLendingWindow host;
    ShelfController controller;
    ReadRules rules;
    std::unique_ptr<BookLending> lending;
};

// The entries a return or a release sends, and where they go: to the service, or queued while offline.
struct GiveBackCase
{
    bool release;
    bool online;
    int requestCode;
    const char *listKey;
    const char *idKey;
};

class BookLendingGiveBackTest : public BookLendingTest, public ::testing::WithParamInterface<GiveBackCase>
{
};

TEST_P(BookLendingGiveBackTest, BooksLeavingTheShelfAreGivenBackOrQueued)
{
    const GiveBackCase &c = GetParam();
    host.online = c.online;
    const QStringList paths{"/books/u1/b1/b1.qvbf", "/books/u1/b2/b2.qvbf"};
    if (c.release)
        lending->releaseBooks(paths);
    else
        lending->returnBooks(paths);

    QVariantList entries;
    if (c.online)
    {
        ASSERT_EQ(host.sent.size(), 1);
        EXPECT_TRUE(host.queued.isEmpty());
        EXPECT_EQ(host.sent.first().first, c.requestCode);
        entries = parseJson(host.sent.first().second).toMap().value(c.listKey).toList();
    }
    else
    {
        EXPECT_TRUE(host.sent.isEmpty());
        ASSERT_EQ(host.queued.size(), 1);
        EXPECT_EQ(host.queued.first().first, QStringLiteral("bookdel"));
        entries = host.queued.first().second.toList();
    }
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).toMap().value(c.idKey).toString(), QStringLiteral("b1"));
    EXPECT_EQ(entries.at(1).toMap().value(c.idKey).toString(), QStringLiteral("b2"));
}

INSTANTIATE_TEST_SUITE_P(
    Loans, BookLendingGiveBackTest,
    ::testing::Values(GiveBackCase{false, true, ServiceRequests::ReturnBooks.code, "ReturnInfoList", "BookID"},
                      GiveBackCase{false, false, 0, "", "BookID"},
                      GiveBackCase{true, true, ServiceRequests::ReleaseBooks.code, "returninfolist", "bookid"},
                      GiveBackCase{true, false, 0, "", "bookid"}));

TEST_F(BookLendingTest, NothingToGiveBackSendsNothing)
{
    lending->returnBooks({});
    lending->releaseBooks({});
    EXPECT_TRUE(host.sent.isEmpty());
    EXPECT_TRUE(host.queued.isEmpty());
}

TEST_F(BookLendingTest, TheRestOfABookComesDownFromTheShelfOrAsAWholeBookOperation)
{
    host.book.record() = readertest::bookRecord({{"bookid", "b1"}, {"downloadall", "false"}});
    lending->continueDownload(false);
    EXPECT_EQ(host.book.record().downloadAll, QStringLiteral("true"));
    EXPECT_EQ(host.calls, QStringList{"backToShelf"});

    host.calls.clear();
    lending->continueDownload(true);
    EXPECT_TRUE(lending->flow().state().fullDownload);
    EXPECT_EQ(host.book.wantedBookId(), QStringLiteral("b1"));
    EXPECT_EQ(host.calls, QStringList{"editBook Download"});
}

} // namespace
