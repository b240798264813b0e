/*
 * Runs a file downloader against an HTTP server inside the test process and compares the file on
 * disk, byte for byte, with what the server holds. The fixture's server hands its requests to one
 * shared resource, whose fields a test changes between downloads to break a transfer, change the
 * date or ignore ranges. The server's request log then shows what the downloader asked for, so a
 * test can tell a resumed transfer from a restarted or skipped one. The last tests need no such
 * resource: they check range planning, status texts and TLS peer checks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <curl/curl.h>

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "BaseLib/HttpClient/DownloadRanges.h"
#include "BaseLib/HttpClient/HttpDownload.h"
#include "BaseLib/HttpClient/PeerVerification.h"
#include "tests/BaseLib/Core/HttpsTestServer.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/LoopbackHttpServer.h"

namespace
{
using testsupport::HttpAnswer;
using testsupport::HttpRequest;
using testsupport::LoopbackHttpServer;

// A resource with HEAD, byte ranges and Last-Modified, whose behaviour the test changes as it goes.
struct Resource
{
    std::string content;
    std::string lastModified = "Wed, 21 Oct 2026 07:28:00 GMT";
    // npos means no cut is pending. Any other value counts body bytes alone, so the head of the
    // answer is never counted by the test that sets it.
    std::atomic<std::size_t> cutAfterBody{std::string::npos}; // the next GET breaks after this many body bytes
    std::atomic<bool> ignoreRanges{false};
    std::string announcedLength; // HEAD names this length instead of the real one when set

    // HEAD gets the headers and a length without a body, while GET gets the content from the
    // requested offset to its end. An end offset in the range is not looked at, so this suits
    // requests of the open form "bytes=N-".
    HttpAnswer Serve(const HttpRequest &request)
    {
        const std::string headers = "Last-Modified: " + lastModified + "\r\nContent-Type: application/pdf\r\n";
        if (request.method == "HEAD")
        {
            const std::string length = announcedLength.empty() ? std::to_string(content.size()) : announcedLength;
            return {"HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + length + "\r\nConnection: close\r\n\r\n"};
        }
        std::size_t from = 0;
        int status = 200;
        std::string extra;
        const auto range = request.headers.find("range");
        if (range != request.headers.end() && !ignoreRanges)
        {
            // For "bytes=100000-" the six characters "bytes=" are dropped, and stoul reads 100000
            // and stops at the dash.
            from = std::stoul(range->second.substr(6));
            status = 206;
            // The last position is inclusive, hence the minus one: 300000 bytes resumed at 100000
            // give "bytes 100000-299999/300000".
            extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(content.size() - 1) + "/" +
                    std::to_string(content.size()) + "\r\n";
        }
        HttpAnswer answer = LoopbackHttpServer::Answer(status, headers + extra, content.substr(from));
        // Reading and resetting in one step makes the cut apply to a single GET, so the retry that
        // follows gets a whole answer.
        const std::size_t cut = cutAfterBody.exchange(std::string::npos);
        // cutAfter counts from the start of the whole answer, so the length of the head and its
        // four-byte blank-line ending is added to the body count.
        if (cut != std::string::npos)
            answer.cutAfter = answer.bytes.find("\r\n\r\n") + 4 + cut;
        return answer;
    }
};

class HttpDownloadTest : public testsupport::IsolatedTest
{
protected:
    HttpDownloadTest() : server([this](const HttpRequest &request) { return resource.Serve(request); })
    {
        // The i / 256 term keeps neighbouring 256-byte blocks from being equal: byte 0 is 0 and
        // byte 256 is 1. Data written 256 bytes off would therefore fail the comparison.
        for (int i = 0; i < 300000; ++i)
            resource.content.push_back(static_cast<char>(i * 31 + i / 256));
    }

    // The dictionary is freed before it is set up, so entries left by an earlier test in the same
    // process do not carry over.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        FreeExtendDataDictionary();
        InitExtendDataDictionary();
    }

    // HEAD probes are left out, so the size of the result counts attempts to fetch the body.
    std::vector<HttpRequest> Gets() const
    {
        std::vector<HttpRequest> gets;
        for (const HttpRequest &request : server.Requests())
            if (request.method == "GET")
                gets.push_back(request);
        return gets;
    }

    // Must stay declared before the server: members are destroyed in reverse order, so the
    // handler's resource outlives the server that calls it.
    Resource resource;
    LoopbackHttpServer server;
};

// The first transfer breaks after 100000 bytes and must leave both that part and a ".d&t" file
// beside it. The next one asks for the rest from offset 100000 and removes the extra file on
// success.
TEST_F(HttpDownloadTest, InterruptedDownloadResumesToIdenticalBytes)
{
    const std::string target = WorkPath("books/a.pdf");
    resource.cutAfterBody = 100000;
    CHttpDownload download;
    CProgressInfo progress;
    EXPECT_EQ(download.DownloadFile(server.Url("/a.pdf"), target, &progress, 0), -1);
    EXPECT_TRUE(testsupport::ReadFileBytes(target) == resource.content.substr(0, 100000));
    EXPECT_TRUE(std::filesystem::exists(target + ".d&t"));

    // A new object is used on purpose for the check: what it needs to resume has to come from the
    // disk, not from the first object's memory.
    CHttpDownload second;
    ASSERT_EQ(second.DownloadFile(server.Url("/a.pdf"), target, &progress, 0), 0) << second.GetErrorMessage();
    EXPECT_TRUE(testsupport::ReadFileBytes(target) == resource.content);
    ASSERT_EQ(Gets().size(), 2u);
    EXPECT_EQ(Gets()[0].headers.count("range"), 0u);
    EXPECT_EQ(Gets()[1].headers.at("range"), "bytes=100000-");
    // Range offsets count bytes of the transferred representation, so a compressed answer would
    // not line up with the plain bytes already stored.
    EXPECT_EQ(Gets()[1].headers.count("accept-encoding"), 0u);
    EXPECT_FALSE(std::filesystem::exists(target + ".d&t"));
    EXPECT_EQ(progress.GetState(), CProgressInfo::Completed);
    struct stat status{};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The finished file takes the server's modification time, which later comparisons with the
    // server depend on.
    EXPECT_EQ(status.st_mtime, curl_getdate(resource.lastModified.c_str(), nullptr));
}

// Byte 10 lies within the 50000 bytes already on disk and changes from 54 (310 cut to a byte) to
// 'Z', which is 90. Resuming would keep the old byte and fail the comparison.
TEST_F(HttpDownloadTest, ChangedLastModifiedRestartsFromTheFirstByte)
{
    const std::string target = WorkPath("b.pdf");
    resource.cutAfterBody = 50000;
    CHttpDownload download;
    EXPECT_EQ(download.DownloadFile(server.Url("/b.pdf"), target, nullptr, 0), -1);
    resource.lastModified = "Thu, 22 Oct 2026 08:00:00 GMT";
    resource.content[10] = 'Z';
    ASSERT_EQ(download.DownloadFile(server.Url("/b.pdf"), target, nullptr, 0), 0) << download.GetErrorMessage();
    EXPECT_TRUE(testsupport::ReadFileBytes(target) == resource.content);
    EXPECT_EQ(Gets().back().headers.count("range"), 0u);
}

// The second request asks for bytes from 70000 on but is answered with status 200 and all 300000
// bytes. Appending them would give 370000, so the stored part has to be replaced.
TEST_F(HttpDownloadTest, WholeResourceAnswerToARangeReplacesThePartOnDisk)
{
    const std::string target = WorkPath("c.pdf");
    resource.cutAfterBody = 70000;
    CHttpDownload download;
    EXPECT_EQ(download.DownloadFile(server.Url("/c.pdf"), target, nullptr, 0), -1);
    resource.ignoreRanges = true;
    ASSERT_EQ(download.DownloadFile(server.Url("/c.pdf"), target, nullptr, 0), 0) << download.GetErrorMessage();
    EXPECT_EQ(Gets().back().headers.at("range"), "bytes=70000-");
    EXPECT_TRUE(testsupport::ReadFileBytes(target) == resource.content);
}

// The stale file has the right length and differs in its first byte. With flags of 0 it is
// accepted after no GET at all, so its wrong byte stays.
TEST_F(HttpDownloadTest, CompleteFileWithoutRecordFollowsTheCompareFlags)
{
    const std::string target = WorkPath("d.pdf");
    std::string stale = resource.content;
    stale[0] = 'X';
    ASSERT_TRUE(testsupport::WriteFileBytes(target, stale));
    CHttpDownload download;
    ASSERT_EQ(download.DownloadFile(server.Url("/d.pdf"), target, nullptr, 0), 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(target) == stale);
    EXPECT_TRUE(Gets().empty());
    // Its modification time is now, not the server's: all six fields compared, so it is fetched again.
    ASSERT_EQ(download.DownloadFile(server.Url("/d.pdf"), target, nullptr, CHttpDownload::CompareAll), 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(target) == resource.content);
    // Fetched, its time is the server's, so the same flags now find it complete.
    ASSERT_EQ(download.DownloadFile(server.Url("/d.pdf"), target, nullptr, CHttpDownload::CompareAll), 0);
    EXPECT_EQ(Gets().size(), 1u);
    // Flags of -1 fetch the file again, although the call just before found it complete.
    ASSERT_EQ(download.DownloadFile(server.Url("/d.pdf"), target, nullptr, -1), 0);
    EXPECT_EQ(Gets().size(), 2u);
}

// The refusal has to come from the announced length, since no GET may follow the HEAD.
TEST_F(HttpDownloadTest, SizeBeyondTheFreeSpaceIsRefused)
{
    resource.announcedLength = "4611686018427387904"; // 2^62: a 64-bit length, more than any disk
    CHttpDownload download;
    EXPECT_EQ(download.DownloadFile(server.Url("/e.pdf"), WorkPath("e.pdf"), nullptr, 0), -1);
    EXPECT_NE(download.GetErrorMessage().find("目的盘"), std::string::npos) << download.GetErrorMessage();
    EXPECT_TRUE(Gets().empty());
}

TEST_F(HttpDownloadTest, HeadProbeAndContent)
{
    CHttpDownload download;
    HttpFileInfo info;
    ASSERT_EQ(download.QueryHead(server.Url("/f.pdf"), info), 0);
    EXPECT_EQ(info.size, 300000);
    EXPECT_EQ(info.contentType, "application/pdf");
    EXPECT_EQ(info.lastModifiedText, resource.lastModified);
    EXPECT_EQ(info.lastModified.wYear, 2026);
    std::int64_t length = 0;
    const auto content = download.GetContent(server.Url("/f.pdf"), length);
    // The content starts with a zero byte, so the string below is built from pointer and length;
    // reading it as a C string would give nothing.
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(std::string(reinterpret_cast<const char *>(content.get()), static_cast<std::size_t>(length)) ==
                resource.content);
    EXPECT_EQ(download.OpenRequest(server.Url("/f.pdf"), ""), 200);
    EXPECT_EQ(download.OpenRequest("no address", ""), 2);
}

// Both ends of a range are inclusive, and -1 leaves the last one open. From 100 to a total of 2
// GiB + 50, the first range takes exactly 1 GiB (100 to gib + 99) and the open one the remaining
// gib - 50 bytes.
TEST(HttpDownloadRangesTest, LargeResourcesComeInRangesOfOneGiB)
{
    const std::int64_t gib = CHttpDownload::kRangeSize;
    EXPECT_EQ(PlanDownloadRanges(0, 3 * gib, gib),
              (std::vector<DownloadRange>{{0, gib - 1}, {gib, 2 * gib - 1}, {2 * gib, -1}}));
    EXPECT_EQ(PlanDownloadRanges(0, gib, gib), (std::vector<DownloadRange>{{0, -1}}));
    EXPECT_EQ(PlanDownloadRanges(100, 2 * gib + 50, gib),
              (std::vector<DownloadRange>{{100, gib + 99}, {gib + 100, -1}}));
}

// Code 10 works the given name into its text, 70 has a fixed text, and an unknown code such as 7
// falls back to a text with its number.
TEST(HttpDownloadStatusTest, StatusTexts)
{
    std::string text;
    CHttpDownload::GetStatusText(70, "", text);
    EXPECT_EQ(text, "Closing Connection...");
    CHttpDownload::GetStatusText(10, "host", text);
    EXPECT_EQ(text, "resolving name for host");
    CHttpDownload::GetStatusText(7, "", text);
    EXPECT_EQ(text, "Unknown status: 7");
}

// The same address is fetched twice and just the authority setting differs, so the null result and
// the body that follows come from that setting.
TEST(HttpDownloadTlsTest, PeersAreVerifiedAgainstTheTrustedAuthority)
{
    testsupport::IsolatedEnvironment environment;
    coretest::HttpsTestServer server(environment.Root() / "tls", "secure body");
    if (!server.Started())
        GTEST_SKIP() << "no openssl program to make the test authority";
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/x";
    CHttpDownload download;
    std::int64_t length = 0;
    SetTrustedAuthorityFile("");
    EXPECT_EQ(download.GetContent(url, length), nullptr);
    SetTrustedAuthorityFile(server.AuthorityFile());
    const auto content = download.GetContent(url, length);
    // The setting belongs to the process, not to the object, and is put back before the ASSERT,
    // which would leave the test early on failure.
    SetTrustedAuthorityFile("");
    ASSERT_NE(content, nullptr) << download.GetErrorMessage();
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(content.get()), static_cast<std::size_t>(length)),
              "secure body");
}
} // namespace
