// The shelf's sync against a service that answers with what no service should: an answer far too large,
// a redirect to another host, error pages, JSON too deep or of the wrong form. Each ends the wait with a
// message that says what went wrong, and the shelf and its file stay as they were.

#include "reader/common/ReaderSettings.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{

using testsupport::HttpAnswer;
using testsupport::LoopbackHttpServer;

std::string Nested(int depth)
{
    return "{\"rc\":1,\"out\":" + std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']') + "}";
}

// An answer that states no size and never ends: its head, then the piece over and over. sent counts what
// went out, so a test can see the reader stopped taking it.
HttpAnswer Endless(const std::string &head, const std::string &piece, std::atomic<std::size_t> &sent)
{
    HttpAnswer answer{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + head + "\r\n"};
    answer.more = [piece, &sent] {
        sent += piece.size();
        return piece;
    };
    return answer;
}

struct HostileCase
{
    const char *name;
    HttpAnswer answer;
    const char *message;
};

class ShelfHostileServiceTest : public readertest::ShellServiceTest
{
};

} // namespace

TEST_F(ShelfHostileServiceTest, EachHostileAnswerEndsTheWaitWithAMessageAndLeavesTheShelf)
{
    QList<testsupport::ServiceBook> books;
    books.append({"b1", QStringLiteral("三体"), 0, "container", {}, true, true, {}});
    books.append({"b2", QStringLiteral("活着"), 1, "qvbf", {}, true, true, {}});
    startService(books);
    auto session = readySession();
    login(*session, testsupport::kServiceUser, testsupport::kServicePassword);
    ASSERT_TRUE(waitUntil([&] { return session->mainWindow().isVisible(); }));
    MainWindow &window = session->mainWindow();
    window.shelfScreen().controller().requestBookEdit(
        ShelfRequests::bookMoves(QString(), QStringLiteral("书架"), {"b1", "b2"}));
    window.requests().waitForRequests();
    QApplication::processEvents();
    window.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return window.shelf().bookCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return window.waitBox() == nullptr; }));
    const QString shelfFile = window.shelf().fileName();
    // The merge writes the shelf on the writer's thread: read once that write ended.
    const QByteArray stored = datatest::writtenFileBytes(shelfFile);
    ASSERT_TRUE(stored.contains("b1") && stored.contains("b2"));

    const std::string elsewhere = "http://127.0.0.2:9/fxapi/SyncShlef";
    const std::string wrongForm = R"({"rc":1,"out":[{"value":{"rc":3,"dolist":"b1,b2,b3"}}]})";
    const std::string booksNotObjects = R"({"rc":1,"out":[{"value":{"rc":2,"dolist":[1,2]}}]})";
    const std::string page = "<html><body>502 Bad Gateway</body></html>";
    const HttpAnswer gatewayPage{"HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page};
    HttpAnswer huge = LoopbackHttpServer::Answer(
        200, "Content-Type: application/json\r\nContent-Length: 3000000000\r\n", std::string(1 << 20, ' '));
    const std::string spaces(256 << 10, ' ');
    std::atomic<std::size_t> sent{0};
    const char *tooLarge = "服务器的应答超过了允许的大小，已停止接收";
    const HostileCase cases[] = {
        {"an answer of 3 GB", huge, tooLarge},
        {"an endless chunked answer", Endless("Transfer-Encoding: chunked\r\n", "40000\r\n" + spaces + "\r\n", sent),
         tooLarge},
        {"an endless answer ended only by closing", Endless("Connection: close\r\n", spaces, sent), tooLarge},
        {"a redirect to another host", LoopbackHttpServer::Answer(302, "Location: " + elsewhere + "\r\n", ""),
         "服务器把请求转到了另一个地址，已拒绝"},
        {"a gateway's error page", gatewayPage, "服务器返回了错误页面，请稍后再试"},
        {"an error page sent as a success",
         LoopbackHttpServer::Answer(200, "Content-Type: text/html\r\n", "<html><body>维护中</body></html>"),
         "服务器返回了错误页面，请稍后再试"},
        {"JSON nested too deep", LoopbackHttpServer::Answer(200, "Content-Type: application/json\r\n", Nested(100000)),
         "服务器返回的数据格式不正确，无法读取"},
        {"a list of the wrong type", LoopbackHttpServer::Answer(200, "Content-Type: application/json\r\n", wrongForm),
         "服务器返回的数据格式不正确，无法读取"},
        {"books that are no objects",
         LoopbackHttpServer::Answer(200, "Content-Type: application/json\r\n", booksNotObjects),
         "服务器返回的数据格式不正确，无法读取"},
    };
    for (const HostileCase &hostile : cases)
    {
        SCOPED_TRACE(hostile.name);
        sent = 0;
        LoopbackHttpServer server([&](const testsupport::HttpRequest &) { return hostile.answer; });
        // The request's own time-out far beyond what a loaded machine needs, so that only the answer
        // itself can end the request; the test waits for that end, whenever it comes.
        ReaderSettings settings;
        settings.setValue("WebSiteUrl", QString::fromStdString(server.Url("")));
        settings.setValue("RequestTimeout", "600000");
        ReaderSettings::install(settings);
        prompter().clear();
        window.shelfScreen().startSync();
        ASSERT_TRUE(window.requests().client().waitForIdle(600000));
        QApplication::processEvents();
        EXPECT_EQ(prompter().texts(), QStringList{QString::fromUtf8(hostile.message)});
        EXPECT_TRUE(waitUntil([&] { return window.waitBox() == nullptr; }));
        EXPECT_EQ(window.shelf().bookCount(), 2);
        EXPECT_EQ(datatest::writtenFileBytes(shelfFile), stored);
        // What the reader took before it stopped is the cap and what the sockets held on the way.
        EXPECT_LT(sent.load(), static_cast<std::size_t>(PlatformClient::kMostAnswerBytes) + (16u << 20));
    }
}
