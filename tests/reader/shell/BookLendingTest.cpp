/*
 * Drives BookLending against a fake window that records what would be sent, queued or called, and
 * checks the requests, shelf records and files that result. The shelf starts with one book, b1 of
 * user u1. The give-back tests only inspect recorded requests, while the download test runs real
 * transfers from a loopback HTTP server and lets the event loop turn until a message or a shelf
 * record shows the end. The last part of that test resumes the cut book, so it needs the partial
 * file and the record which the earlier cases left behind.
 */
#include "reader/shell/BookLending.h"
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/net/DownloadThread.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ReadRules.h"
#include "reader/shell/ShelfController.h"
#include "tests/reader/shell/FakeLendingWindow.h"
#include "tests/reader/support/ReaderTest.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/reader/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <sys/resource.h>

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
        // The shelf is filled before the lending object is built, and the window's roles are
        // attached before a test calls it, so the tests find both in place.
        lending = std::make_unique<BookLending>(controller, nullptr, rules, &host.windowWidget);
        lending->attach(host.roles());
    }

    // Members are destroyed in reverse order, so lending goes before the rules, the controller and
    // the window that were passed to it. Keep it last.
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
    // Compared only when online. Offline nothing is sent, so those rows carry 0 and an empty list
    // key.
    int requestCode;
    const char *listKey;
    // The key is spelled BookID for a return and bookid for a release. Map lookups are
    // case-sensitive, and the spelling holds for queued entries as well as sent ones.
    const char *idKey;
};

class BookLendingGiveBackTest : public BookLendingTest, public ::testing::WithParamInterface<GiveBackCase>
{
};

TEST_P(BookLendingGiveBackTest, BooksLeavingTheShelfAreGivenBackOrQueued)
{
    const GiveBackCase &c = GetParam();
    host.online = c.online;
    // SetUp puts only b1 on the shelf, yet an entry with the id b2 is expected for the second
    // path, so a book need not have a shelf record to be given back.
    const QStringList paths{"/books/u1/b1/b1.qvbf", "/books/u1/b2/b2.qvbf"};
    if (c.release)
        lending->releaseBooks(paths);
    else
        lending->returnBooks(paths);

    QVariantList entries;
    if (c.online)
    {
        // An assertion that stops the test, because first() on an empty list is not allowed.
        ASSERT_EQ(host.sent.size(), 1);
        EXPECT_TRUE(host.queued.isEmpty());
        EXPECT_EQ(host.sent.first().first, c.requestCode);
        entries = parseJson(host.sent.first().second).toMap().value(c.listKey).toList();
    }
    else
    {
        EXPECT_TRUE(host.sent.isEmpty());
        ASSERT_EQ(host.queued.size(), 1);
        // Returns and releases share one queue name. Both books go in as a single queued item
        // whose value is the list of two entries, in the order of the paths.
        EXPECT_EQ(host.queued.first().first, QStringLiteral("bookdel"));
        entries = host.queued.first().second.toList();
    }
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).toMap().value(c.idKey).toString(), QStringLiteral("b1"));
    EXPECT_EQ(entries.at(1).toMap().value(c.idKey).toString(), QStringLiteral("b2"));
}

// Crosses return and release with online and offline.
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
    // Sent and queued are both checked, so an empty list must produce nothing whichever way the
    // connection would lead.
    EXPECT_TRUE(host.sent.isEmpty());
    EXPECT_TRUE(host.queued.isEmpty());
}

TEST_F(BookLendingTest, TheRestOfABookComesDownFromTheShelfOrAsAWholeBookOperation)
{
    host.book.record() = readertest::bookRecord({{"bookid", "b1"}, {"downloadall", "false"}});
    // With false the record is marked for a full download and the window goes back to the shelf.
    // With true, below, the flow's fullDownload flag is set, the book becomes the wanted one and a
    // Download operation is asked for.
    lending->continueDownload(false);
    EXPECT_EQ(host.book.record().downloadAll, QStringLiteral("true"));
    EXPECT_EQ(host.calls, QStringList{"backToShelf"});

    // Without this the exact comparison below would still see backToShelf from the first call.
    host.calls.clear();
    lending->continueDownload(true);
    EXPECT_TRUE(lending->flow().state().fullDownload);
    EXPECT_EQ(host.book.wantedBookId(), QStringLiteral("b1"));
    EXPECT_EQ(host.calls, QStringList{"editBook Download"});
}

TEST_F(BookLendingTest, ALoanGoesBackOnlyWhenTheServiceHasNothingForTheBook)
{
    const QByteArray book = QByteArray(9000, 'q');
    // The length stays 9000 even for answers that are cut short, which lets the client notice that
    // the body is incomplete. The ETag matches the one in the partial answer, so both describe the
    // same content.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nETag: \"A\"\r\n"
                             "Content-Length: 9000\r\nConnection: close\r\n\r\n";
    testsupport::LoopbackHttpServer server([&](const testsupport::HttpRequest &request) {
        // The query is dropped, so the path still matches if the client adds parameters to the
        // address.
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (path == "/gone")
            return testsupport::LoopbackHttpServer::Answer(404, "", "not found");
        // Tested before the cut and dropped paths, so a resumed /cut gets the missing 6000 bytes,
        // 3000 to 8999, instead of being cut again.
        if (request.headers.count("range") != 0)
            return testsupport::LoopbackHttpServer::Answer(
                206, "ETag: \"A\"\r\nContent-Range: bytes 3000-8999/9000\r\n", book.mid(3000).toStdString());
        testsupport::HttpAnswer answer{head + book.toStdString()};
        // The count covers the headers too, so exactly 3000 bytes of the body arrive. For /dropped
        // the connection ends right after the headers.
        if (path == "/cut")
            answer.cutAfter = head.size() + 3000;
        if (path == "/dropped")
            answer.cutAfter = head.size();
        return answer;
    });
    // Only the 404 gives the loan back and removes the record. A broken connection or a full disk
    // may pass, so those books stay on the shelf with download at -1 and can be tried again.
    const struct
    {
        const char *path;
        bool diskFull;
        // Stands for two results at once: a return request was sent, and the shelf record is gone.
        bool returned;
        const char *told;
        const char *recordAfter; // the record's "download" once the download ended
    } cases[] = {
        {"/gone", false, true, "下载失败。", nullptr},
        {"/dropped", false, false, "网络连接中断", "-1"},
        {"/full", true, false, "磁盘空间不足", "-1"},
        {"/cut", false, false, "网络连接中断", "-1"},
    };
    DefaultShelf &shelf = controller.shelf();
    for (const auto &c : cases)
    {
        // Skips the slash, so /cut becomes the id ccut. Separate ids give the cases separate
        // folders and records in the shared shelf.
        const QString bookId = QStringLiteral("c") + QString::fromLatin1(c.path + 1);
        host.folder = QString::fromStdString(WorkPath(bookId.toStdString()));
        ASSERT_TRUE(QDir().mkpath(host.folder));
        const QString target = host.folder + "/" + bookId + ".qvbf";
        const QString url = QString::fromStdString(server.Url(c.path));
        shelf.addBook(makeAttributeMap({{"bookid", bookId},
                                        {"userid", "u1"},
                                        {"downloadURL", url},
                                        {"qvbfflag", "true"},
                                        {"download", "-1"},
                                        {"filepath", target}}),
                      bookId);
        host.book.record() = readertest::bookRecord({{"bookid", bookId}, {"downloadURL", url}, {"qvbfflag", "true"}});
        host.sent.clear();
        prompter().clear();
        // Must be prepared before the download starts, because the message comes up while the wait
        // below is running the event loop.
        prompter().answer(1); // not now
        {
            // Lives only through the start and the wait, so the checks after this block and the
            // next case run without it.
            std::optional<readertest::FullDisk> full;
            if (c.diskFull)
                full.emplace();
            lending->startDownload();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter().texts().isEmpty(); }, 30000)) << c.path;
        }
        ASSERT_EQ(prompter().texts().size(), 1) << c.path;
        EXPECT_TRUE(prompter().texts().first().contains(QString::fromUtf8(c.told)))
            << c.path << ": " << prompter().texts().first().toStdString();
        const bool returned = !host.sent.isEmpty() && host.sent.first().first == ServiceRequests::ReturnBooks.code;
        EXPECT_EQ(returned, c.returned) << c.path;
        const QDomNamedNodeMap record = shelf.findBook("userid", "u1", "bookid", bookId);
        EXPECT_EQ(record.isEmpty(), c.returned) << c.path;
        // A null here means the record is expected to be gone, so there is no attribute to read.
        if (c.recordAfter)
        {
            EXPECT_EQ(attributeValue(record, "download"), c.recordAfter) << c.path;
        }
        // Nothing is ever made at the book's own path before the book is whole.
        EXPECT_FALSE(QFile::exists(target)) << c.path;
    }

    // The cut book kept what arrived and its progress; asked again, it resumes and is whole.
    const QString cut = QString::fromStdString(WorkPath("ccut")) + "/ccut.qvbf";
    // The bytes received so far sit under the gathering name, not the book's own, and their number
    // is where the resumed request has to begin.
    EXPECT_EQ(QFileInfo(CDownloadThread::gatheringName(cut)).size(), 3000);
    EXPECT_FALSE(attributeValue(shelf.findBook("userid", "u1", "bookid", "ccut"), "downprogress").isEmpty());
    // Puts the cut book back in hand explicitly, so this part does not depend on /cut being the
    // last case.
    host.folder = QString::fromStdString(WorkPath("ccut"));
    host.book.record() = readertest::bookRecord(
        {{"bookid", "ccut"}, {"downloadURL", QString::fromStdString(server.Url("/cut"))}, {"qvbfflag", "true"}});
    lending->startDownload();
    // A successful download is recognised by the record turning to 1, not by a message as in the
    // failed cases.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return attributeValue(shelf.findBook("userid", "u1", "bookid", "ccut"), "download") == "1"; }, 30000));
    QFile whole(cut);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The kept 3000 bytes and the 6000 new ones must join without a gap or an overlap.
    EXPECT_EQ(whole.readAll(), book);
    EXPECT_EQ(server.Requests().back().headers.at("range"), "bytes=3000-");
}

} // namespace
