/*
 * Checks how an HTTP socket class writes a request and judges the answer, using a local server
 * that returns exactly the bytes a test supplies. Most tests go through one helper that posts a
 * small body, reads the head, then reads the reply block, and leaves the reply and the logged
 * requests in the fixture. The result code, error text and saved error page are then compared with
 * what those bytes should produce. The order of calls is fixed: request, data, headers, reply,
 * close.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HttpClient/HttpSocket/HttpSocket.h"
#include "tests/BaseLib/HttpClient/ReplyBlockBytes.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"

namespace
{
using testsupport::HttpAnswer;
using testsupport::HttpRequest;
using testsupport::LoopbackHttpServer;

class HttpSocketTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // Posts a small body to a server that answers with the bytes given; the reply result.
    std::int32_t Exchange(const std::string &answer, CHttpSocket &socket, const std::string &path = "/page.aspx")
    {
        // The handler refers to the caller's string, which is fine because the server does not
        // outlive this call. Each exchange therefore has its own server and port.
        LoopbackHttpServer server([&](const HttpRequest &) { return HttpAnswer{answer}; });
        m_requests.clear();
        // The 4 announces the length of the body sent next; the two must agree, as it becomes the
        // Content-Length.
        EXPECT_EQ(socket.SendRequest("POST", server.Url(path), 4), 0);
        EXPECT_EQ(socket.SendData("body", 4), 0);
        const std::int32_t headers = socket.ReadHeaders("");
        // A result of -3 tells a head that could not be read from the values ReadReply gives. The
        // -2 is overwritten below whenever the head was read.
        std::int32_t result = headers == 0 ? -2 : -3;
        if (headers == 0)
        {
            CExtendDataSection *reply = nullptr;
            result = socket.ReadReply(reply);
            // The raw pointer comes with a reference that the fixture takes over without adding
            // one. When the head fails this step is skipped, and m_reply keeps what the previous
            // exchange left.
            m_reply = AdoptRef(reply);
        }
        socket.CloseSocket();
        // Copied here because the server and its log end with this function.
        m_requests = server.Requests();
        return result;
    }

    RefPtr<CExtendDataSection> m_reply;
    std::vector<HttpRequest> m_requests;
};

// The length is taken from the body in bytes, so blocks with zero bytes and pages with non-ASCII
// text are both described correctly. A test can replace the status line alone.
std::string Ok(const std::string &body, const std::string &statusLine = "HTTP/1.1 200 OK")
{
    return statusLine + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST_F(HttpSocketTest, RequestHeadCarriesHostWithPortAndNoCompression)
{
    CHttpSocket socket;
    EXPECT_EQ(Exchange(Ok(httptest::EmptyBlock()), socket, "/dir/page.aspx?a=1"), 1);
    ASSERT_EQ(m_requests.size(), 1u);
    const HttpRequest &request = m_requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/dir/page.aspx?a=1");
    EXPECT_EQ(request.body, "body");
    // The whole head is compared, including header order and the missing space after
    // "Content-Type:", so any added header, such as one offering compression, fails here. The host
    // is taken from the request itself because the port differs from run to run; the check below
    // covers it.
    EXPECT_EQ(request.head, "POST /dir/page.aspx?a=1 HTTP/1.1\r\nHost: " + request.headers.at("host") +
                                "\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0\r\nAccept-Language: zh-cn\r\n"
                                "Content-Type:application/octet-stream\r\nContent-Length: 4\r\n\r\n");
    EXPECT_NE(request.headers.at("host").find("127.0.0.1:"), std::string::npos);
}

// A result code in the block decides the result, even beside a message. Without one, a message
// gives -1, even an empty message, and no message gives 0. The error text set beforehand survives
// unless a message replaces it.
TEST_F(HttpSocketTest, ReplyResultTable)
{
    struct Case
    {
        const char *name;
        bool message;       // item 40 present
        const char *text;   // its text
        int codeType;       // 0 none, 4 Int4
        int expected;
        const char *errorText;
    };
    const Case cases[] = {
        {"nothing", false, "", 0, 0, "old"},
        {"code only", false, "", 4, 7, "old"},
        {"message only", true, "失败了", 0, -1, "失败了"},
        {"empty message", true, "", 0, -1, ""},
        {"message and code", true, "坏", 4, 7, "坏"},
    };
    for (const Case &c : cases)
    {
        auto root = MakeRef<CExtendDataSection>();
        root->SetID(DataItem::RootSection);
        root->AddStringItem(DataItem::stringData, "page data");
        if (c.message)
        {
            root->AddStringItem(DataItem::errorMessage, c.text);
            // This code goes with the message and is read through GetErrorCode; 41 is unlike the
            // result code 7, so the two cannot be mixed up.
            root->AddInt4Item(DataItem::errorCode, 41);
        }
        std::string block = httptest::BlockOf(root.Get());
        // The four bytes are 7 in little-endian order. The explicit length is needed because the
        // string would otherwise end at its first zero byte.
        if (c.codeType == 4)
            block = httptest::WithRecord(block, DataItem::resultCode, BaseType::Int4, std::string("\x07\0\0\0", 4));
        CHttpSocket socket;
        socket.SetErrorMessage("old");
        EXPECT_EQ(Exchange(Ok(block), socket), c.expected) << c.name;
        EXPECT_EQ(socket.GetErrorMessage(), c.errorText) << c.name;
        EXPECT_TRUE(m_reply) << c.name;
        if (c.message)
        {
            EXPECT_EQ(socket.GetErrorCode(), 41) << c.name;
        }
    }
    // A block without items is a case of its own: the result is 1, not 0, and no reply object is
    // handed out.
    CHttpSocket socket;
    EXPECT_EQ(Exchange(Ok(httptest::EmptyBlock()), socket), 1);
    EXPECT_FALSE(m_reply);
}

// In the first case the 100 head must be skipped, so the status reported is 200. The fixed
// Content-Length of 12 has to match the size of the empty block.
TEST_F(HttpSocketTest, HeadsThatAreStillValid)
{
    const std::string block = httptest::EmptyBlock();
    const std::string longLine = "X-Long: " + std::string(3000, 'v');
    const std::pair<const char *, std::string> cases[] = {
        {"interim then final", "HTTP/1.1 100 Continue\r\n\r\n" + Ok(block)},
        {"no reason phrase", Ok(block, "HTTP/1.1 200")},
        {"long header line", "HTTP/1.1 200 OK\r\n" + longLine + "\r\nContent-Length: 12\r\n\r\n" + block},
    };
    for (const auto &[name, answer] : cases)
    {
        CHttpSocket socket;
        EXPECT_EQ(Exchange(answer, socket), 1) << name << socket.GetErrorMessage();
        EXPECT_EQ(socket.GetStatusCode(), 200) << name;
    }
    CHttpSocket socket;
    Exchange("HTTP/1.1 200 OK\r\n" + longLine + "\r\nContent-Length: 12\r\n\r\n" + block, socket);
    EXPECT_NE(socket.GetHeadText().find(longLine + "\r\n"), std::string::npos);
    // The socket has just completed a good exchange, so this also shows that nothing from the
    // earlier head is taken for the new one.
    EXPECT_EQ(Exchange("garbage\r\n\r\n", socket), -3);
}

// Every answer here must give -1, whatever its status: an error status, a page sent with 200 where
// a block belongs, or a redirect, which is reported and not followed.
TEST_F(HttpSocketTest, ErrorPagesAndRedirects)
{
    CHttpSocket socket;
    const std::string page = "<html>页面不存在</html>";
    EXPECT_EQ(Exchange("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page,
                       socket, "/missing.aspx?id=5"),
              -1);
    EXPECT_NE(socket.GetErrorMessage().find("/missing.aspx?id=5"), std::string::npos);
    ASSERT_FALSE(socket.GetErrorPagePath().empty());
    EXPECT_EQ(testsupport::ReadFileBytes(socket.GetErrorPagePath()), page);
    const std::string first = socket.GetErrorPagePath();

    // Each error page overwrites the one before: a misbehaving server leaves one file, not one per call.
    for (int call = 0; call < 20; ++call)
    {
        EXPECT_EQ(Exchange(Ok("<html>oops " + std::to_string(call) + "</html>"), socket), -1);
        EXPECT_NE(socket.GetErrorMessage().find("<html>oops " + std::to_string(call) + "</html>"), std::string::npos);
    }
    EXPECT_EQ(socket.GetErrorPagePath(), first);
    EXPECT_EQ(testsupport::ReadFileBytes(first), "<html>oops 19</html>");
    int kept = 0;
    // rfind with position 0 can match at the start alone, so this counts file names that begin
    // with "httperror".
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(first).parent_path()))
        kept += entry.path().filename().string().rfind("httperror", 0) == 0 ? 1 : 0;
    EXPECT_EQ(kept, 1);
    // One step up leads from the page to its folder and the second to the state directory, so the
    // folder lies directly below it.
    EXPECT_EQ(std::filesystem::path(first).parent_path().parent_path(), std::getenv("XDG_STATE_HOME"));

    EXPECT_EQ(Exchange("HTTP/1.1 500 Boom\r\nContent-Length: 4\r\n\r\nfail", socket), -1);
    EXPECT_NE(socket.GetErrorMessage().find("fail"), std::string::npos);

    EXPECT_EQ(Exchange("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", socket), -1);
    EXPECT_NE(socket.GetErrorMessage().find("302"), std::string::npos);

    // A block length beyond the limit is refused before anything is sized by it.
    EXPECT_EQ(Exchange(Ok(std::string("\xE7\x03\0\0\x03\0\0\0\xFF\xFF\xFF\x7F", 12)), socket), -1);
}

// Even a plain fetch announces a Content-Length of 0. An https address is refused by SendRequest
// in the same way as text that is no address at all.
TEST_F(HttpSocketTest, WholeResourcesAndRefusedAddresses)
{
    LoopbackHttpServer server([](const HttpRequest &) { return LoopbackHttpServer::Answer(200, "", "<doc/>"); });
    CHttpSocket socket;
    std::int64_t length = 0;
    const auto content = socket.GetURL(server.Url("/f.xml"), length);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(content.get()), static_cast<std::size_t>(length)), "<doc/>");
    EXPECT_EQ(server.Requests().at(0).head.find("Content-Length: 0\r\n") != std::string::npos, true);
    EXPECT_EQ(socket.SendRequest("GET", "https://127.0.0.1/x", 0), -1);
    EXPECT_EQ(socket.SendRequest("GET", "not an address", 0), -1);
}
} // namespace
