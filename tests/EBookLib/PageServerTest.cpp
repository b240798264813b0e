/*
 * Tests the book server over real loopback connections, together with the parsing of request paths
 * and queries. A small socket client sends a GET and splits the raw reply into status, headers and
 * body. The server, its registered books and the book lookup are reached through free functions
 * and shared by the whole process, so the fixture stops the server and clears the lookup after
 * each test. Tests start the server on a free port and then ask it which port it got.
 */
#include "EBookLib/BookServer.h"
#include "EBookLib/HttpRequest.h"
#include "EBookLib/Qvbf.h"
#include "tests/support/QvbfTestBook.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <string>

namespace
{

// received turns true only once a complete header block has arrived; a refused connection or a
// cut-off reply leaves it false. A status of 0 means the first line was not HTTP/1.0 or HTTP/1.1.
struct HttpReply
{
    bool received = false;
    int status = 0;
    std::string headers;
    std::string body;
};

// A plain GET over a loopback socket, reading until the server closes the connection.
HttpReply Get(int port, const std::string &target)
{
    HttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return reply;
    // Limits each wait for data to ten seconds, so a server that never answers fails the test
    // instead of hanging it.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return reply;
    }
    // The request asks for the connection to be closed, because the loop below takes the end of
    // the stream as the end of the reply and does not look at Content-Length.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    std::string raw;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed the connection; a negative value covers errors and the
        // timeout. Whatever arrived before is still examined.
        if (n <= 0)
            break;
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const std::string::size_type headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return reply;
    reply.received = true;
    reply.headers = raw.substr(0, headerEnd);
    reply.body = raw.substr(headerEnd + 4);
    // Both prefixes are 9 characters long, so the three status digits start at index 9: "HTTP/1.1
    // 200 OK" gives 200.
    if (reply.headers.compare(0, 9, "HTTP/1.1 ") == 0 || reply.headers.compare(0, 9, "HTTP/1.0 ") == 0)
        reply.status = std::stoi(reply.headers.substr(9, 3));
    return reply;
}

class PageServerTest : public testsupport::IsolatedTest
{
protected:
    // Also runs after tests that started nothing, which is harmless because a stop without a
    // running server has no effect. The base class comes last, after the server using the work
    // folder as its root has been stopped.
    void TearDown() override
    {
        StopBookServer();
        SetBookLookup(nullptr);
        testsupport::IsolatedTest::TearDown();
    }

    // Starts on a free port with the work folder as the document root.
    void StartOnFreePort()
    {
        // Port 0 lets the system choose, so the real number must be read from GetBookServerPort
        // afterwards. A failed ASSERT in this helper only leaves the helper, not the calling test.
        ASSERT_TRUE(StartBookServer(0, WorkFolder().string())) << GetBookServerError();
        ASSERT_EQ(GetBookServerState(), kBookServerRunning);
        ASSERT_GT(GetBookServerPort(), 0);
    }
};

} // namespace

TEST(HttpRequestTest, PathIsLowerCasedAndStopsAtTheQuery)
{
    EXPECT_EQ(CHttpRequest::PathOfUri("/OnlineImg?bookid=b1&imgix=3"), "onlineimg");
    EXPECT_EQ(CHttpRequest::PathOfUri("/Web/Qvbf.HTML"), "web/qvbf.html");
    EXPECT_EQ(CHttpRequest::PathOfUri("/"), "");
    // Without a leading slash there is no path to take, and the result is empty, just as for "/"
    // alone.
    EXPECT_EQ(CHttpRequest::PathOfUri("no-slash"), "");
}

TEST(HttpRequestTest, QueryParameters)
{
    struct Case
    {
        const char *query;
        std::map<std::string, std::string> expected;
    };
    // A repeated name keeps its last value. In the long query, x is dropped for its second equals
    // sign and flag for having none, while z stays with an empty value. Percent escapes are not
    // decoded.
    const Case cases[] = {
        {"a=", {}},
        {"ab", {}},
        {"id=1&id=2", {{"id", "2"}}},
        {"bookid=b1&imgix=3", {{"bookid", "b1"}, {"imgix", "3"}}},
        {"x=1=2&y=5&flag&&z=", {{"y", "5"}, {"z", ""}}},
        {"name=%41b", {{"name", "%41b"}}},
    };
    for (const Case &c : cases)
    {
        std::map<std::string, std::string> parameters;
        CHttpRequest::ParseQuery(c.query, parameters);
        EXPECT_EQ(parameters, c.expected) << c.query;
    }
}

TEST_F(PageServerTest, BeforeAnyStartThePortIs8080AndNothingRuns)
{
    // The state never returns to "never started" after a successful start, since stopping leaves
    // it at "stopped". The check therefore only makes sense if no earlier test in the process has
    // started the server.
    if (GetBookServerState() != kBookServerNeverStarted)
        GTEST_SKIP() << "another test in this process started the server";
    EXPECT_EQ(GetBookServerPort(), 8080);
    EXPECT_EQ(GetBookServerState(), kBookServerNeverStarted);
}

TEST_F(PageServerTest, ServesBookImagesOnLoopback)
{
    const std::string image = qvbftest::PngBytes(7);
    const std::string path = WorkPath("served.qvbf");
    // The second entry is plain text, not a picture. It comes back unchanged below, which shows
    // that the stored bytes are served as they are.
    ASSERT_TRUE(qvbftest::WriteImageBook(path, {image, "second image"}));
    auto book = std::make_unique<QVBF>();
    ASSERT_TRUE(book->Open(path, "b1"));
    // Ownership moves to the server's registry, so book must not be used after this. The lookup
    // set next lets image requests find it by its id.
    RegisterServerBook("b1", std::move(book));
    SetBookLookup(FindServerBook);
    StartOnFreePort();
    const int port = GetBookServerPort();

    HttpReply reply = Get(port, "/OnlineImg?bookid=b1&imgix=0");
    ASSERT_TRUE(reply.received);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, image);
    EXPECT_NE(reply.headers.find("image/png"), std::string::npos);

    // The lower-case path reaches the same handler as the mixed-case one above. Image indexes
    // start at 0, so 1 is the last valid one in this book.
    reply = Get(port, "/onlineimg?bookid=b1&imgix=1");
    EXPECT_EQ(reply.body, "second image");

    // Unknown book, image out of range, index that is not a number: an empty handled reply.
    for (const char *target : {"/onlineimg?bookid=b2&imgix=0", "/onlineimg?bookid=b1&imgix=2",
                               "/onlineimg?bookid=b1&imgix=x", "/onlineimg?imgix=0", "/book?bookid=b1"})
    {
        reply = Get(port, target);
        ASSERT_TRUE(reply.received) << target;
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_TRUE(reply.body.empty()) << target;
    }
}

TEST_F(PageServerTest, ImageRequestsWithoutLookupGetAnEmptyReply)
{
    // Depends on TearDown having cleared the lookup of earlier tests. The reply is still a 200,
    // only without a body.
    StartOnFreePort();
    const HttpReply reply = Get(GetBookServerPort(), "/OnlineImg?bookid=b1&imgix=3");
    ASSERT_TRUE(reply.received);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.empty());
}

TEST_F(PageServerTest, OtherPathsComeFromTheDocumentRoot)
{
    std::filesystem::create_directories(WorkFolder() / "web");
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkFolder() / "web" / "qvbf.html", "<html>page</html>"));
    StartOnFreePort();
    HttpReply reply = Get(GetBookServerPort(), "/web/qvbf.html");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<html>page</html>");
    // A path that is neither handled by the server itself nor present as a file gives 404, unlike
    // the empty 200 of a failed image request.
    reply = Get(GetBookServerPort(), "/pagehtml?page=1");
    EXPECT_EQ(reply.status, 404);
}

TEST_F(PageServerTest, StopEndsTheServerAndDestroysRegisteredBooks)
{
    StartOnFreePort();
    // Read before the stop, so that the later request goes to the port that was really in use.
    const int port = GetBookServerPort();
    RegisterServerBook("gone", std::make_unique<QVBF>());
    StopBookServer();
    EXPECT_EQ(GetBookServerState(), kBookServerStopped);
    EXPECT_EQ(FindServerBook("gone"), nullptr);
    // With the listening socket gone the client gets no reply at all, which is different from an
    // empty one.
    EXPECT_FALSE(Get(port, "/book").received);
    StopBookServer(); // a second stop has nothing to do
    EXPECT_EQ(GetBookServerState(), kBookServerStopped);
    // A new start goes through "running" again.
    StartOnFreePort();
}

TEST_F(PageServerTest, APortThatCannotBeBoundIsReported)
{
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address has port 0, so the system picks a free one. getsockname then tells which, and
    // the listening socket keeps it occupied during the test.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr *>(&address), &length);
    const int busyPort = ntohs(address.sin_port);

    const int stateBefore = GetBookServerState();
    EXPECT_FALSE(StartBookServer(busyPort, ""));
    EXPECT_FALSE(GetBookServerError().empty());
    EXPECT_NE(GetBookServerState(), kBookServerRunning);
    // A failed start must not look like a start that was later stopped: a server that never ran
    // stays "never started". Otherwise the state is "stopped", because TearDown stops the server
    // after each test.
    EXPECT_EQ(GetBookServerState(), stateBefore == kBookServerNeverStarted ? kBookServerNeverStarted
                                                                           : kBookServerStopped);
    ::close(blocker);
}

TEST_F(PageServerTest, ASecondStartWhileRunningIsRefused)
{
    StartOnFreePort();
    const int port = GetBookServerPort();
    // Port 0 could always be bound, so the refusal comes from the running server and not from a
    // port conflict. State and port of the first start stay as they were.
    EXPECT_FALSE(StartBookServer(0, ""));
    EXPECT_EQ(GetBookServerState(), kBookServerRunning);
    EXPECT_EQ(GetBookServerPort(), port);
}
