/*
 * Drives the downloader through the real engine library against loopback servers. Each transfer is
 * probed for its size, started and then waited for; the tests read the end code, the target file
 * and the requests the server received. In these tests 8 means the file arrived, 6 that the
 * transfer failed and 0 that it was stopped.
 */
#include "Korvand/Downloader.h"
#include "Platform/SignatureCheck.h"
#include "tests/Korvand/FileServer.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace
{
using korvandtest::FileServer;

// Passed as the callback's context. The atomics allow the reports to come from another thread than
// the one reading them.
struct Progress
{
    std::atomic<std::uint64_t> lastPercent{0};
    std::atomic<int> calls{0};
    static void Report(void *context, std::uint64_t expected, std::uint64_t have)
    {
        auto *self = static_cast<Progress *>(context);
        self->calls++;
        // An expected size of zero would divide by zero. The division rounds down, so 100 is
        // stored only once have reaches expected.
        if (expected > 0)
            self->lastPercent.store(have * 100 / expected);
    }
};

class DownloaderTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // ASSERT ends the setup here, and GoogleTest then skips the test body, so no test runs
        // without the engine.
        ASSERT_EQ(LoadDownloadEngine(PROGRAM_FOLDER "/libfetchwell.so"), 0);
        SetMonitorInterval(20);
        SetDownloadTimeouts(5, 60);
    }

    // Runs one whole transfer and returns the end code. Its own negative values show where it
    // stopped earlier: -2 when the probe found no size, -1 when the start was refused. Without a
    // digest argument an empty one is set.
    int Download(const std::string &urls, const std::string &target, Progress *progress = nullptr,
                 const std::string &sha256 = {})
    {
        CDownloader downloader(urls, target);
        if (progress)
            downloader.SetProgressCallback(&Progress::Report, progress);
        downloader.SetExpectedSha256(sha256);
        if (downloader.ProbeSize() == 0)
            return -2;
        if (downloader.Start() != 0)
            return -1;
        return downloader.WaitForEnd();
    }
};
} // namespace

TEST_F(DownloaderTest, EightMegabytesArriveWholeWithProgress)
{
    FileServer server;
    const std::string content = testsupport::PatternBytes(8 * 1024 * 1024);
    server.Put("/mod/big.bin", content);
    Progress progress;
    const std::string target = WorkPath("program/mod/big.bin");
    EXPECT_EQ(Download(server.Url("/mod/big.bin"), target, &progress, platform::Sha256Hex(content)), 8);
    EXPECT_EQ(platform::FileSha256Hex(target), platform::Sha256Hex(content));
    EXPECT_EQ(progress.lastPercent.load(), 100u);
    // The work file beside the target must be gone once the download has succeeded.
    EXPECT_FALSE(std::filesystem::exists(target + ".vexton"));
    const auto requests = server.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto &r) { return r.method == "HEAD"; }));
}

TEST_F(DownloaderTest, ResumesFromTheWorkFileWithARange)
{
    FileServer server;
    const std::string content = testsupport::PatternBytes(8 * 1024 * 1024);
    server.Put("/big.bin", content);
    const std::string target = WorkPath("big.bin");
    // A work file with the first 3 MiB stands for an interrupted download: 3 * 1024 * 1024 =
    // 3145728, the offset the range must start from. The server then sends only the remaining 5
    // MiB, and the digest of the whole file proves that the two parts were joined correctly.
    ASSERT_TRUE(testsupport::WriteFileBytes(target + ".vexton", content.substr(0, 3 * 1024 * 1024)));
    EXPECT_EQ(Download(server.Url("/big.bin"), target), 8);
    EXPECT_EQ(platform::FileSha256Hex(target), platform::Sha256Hex(content));
    const auto requests = server.Requests();
    // The probe's HEAD is recorded too, so the first GET is looked for.
    const auto get = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return r.method == "GET"; });
    ASSERT_NE(get, requests.end());
    EXPECT_EQ(get->headers.at("range"), "bytes=3145728-");
}

TEST_F(DownloaderTest, DeadFirstSourceFallsBackToTheLiveOne)
{
    FileServer server;
    server.Put("/f.bin", "live content");
    const std::string target = WorkPath("f.bin");
    // Sources are separated by semicolons. Nothing is expected to listen on the first one's port,
    // so the content can only come from the second.
    EXPECT_EQ(Download("http://127.0.0.1:1/f.bin;" + server.Url("/f.bin"), target), 8);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "live content");
}

TEST_F(DownloaderTest, StalledServerEndsWithTheEngineResultAfterTheTimeOut)
{
    FileServer server;
    server.Put("/slow.bin", "never in time");
    server.Stall("/slow.bin", std::chrono::milliseconds(2500));
    // Replaces the 60 from SetUp, which the next test's SetUp restores. The server stalls GET but
    // not HEAD, so the probe still finds the size and the wait itself ends with 6, not the
    // helper's -2.
    SetDownloadTimeouts(5, 1);
    const std::string target = WorkPath("slow.bin");
    EXPECT_EQ(Download(server.Url("/slow.bin"), target), 6);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(DownloaderTest, WrongContentNeverReplacesTheTarget)
{
    FileServer server;
    server.Put("/f.bin", "tampered");
    const std::string target = WorkPath("f.bin");
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "old good file"));
    // The digest belongs to other bytes than those served, so the download ends with 6 and the
    // existing target keeps its content.
    EXPECT_EQ(Download(server.Url("/f.bin"), target, nullptr, platform::Sha256Hex("expected")), 6);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "old good file");
}

TEST_F(DownloaderTest, TheEngineFollowsARedirectOnlyWithinTheSourcesOrigin)
{
    FileServer home;
    FileServer elsewhere;
    elsewhere.Put("/m.bin", "another server's module");
    home.Put("/new.bin", "the module");
    // The second server differs only in its port, which is enough to make it another origin. The
    // later redirect to /new.bin stays on the same server and is followed.
    home.Redirect("/m.bin", elsewhere.Url("/m.bin"));
    home.Redirect("/old.bin", "/new.bin");
    const std::string target = WorkPath("m.bin");
    // Any code but 8 will do, since the refusal may come at the probe (-2) or in the transfer.
    EXPECT_NE(Download(home.Url("/m.bin"), target), 8);
    EXPECT_FALSE(std::filesystem::exists(target));
    const auto asked = elsewhere.Requests();
    // Only GET is ruled out; a HEAD reaching the other server would not fail the test.
    EXPECT_FALSE(std::any_of(asked.begin(), asked.end(), [](const auto &r) { return r.method == "GET"; }));

    EXPECT_EQ(Download(home.Url("/old.bin"), target), 8);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "the module");
}

TEST_F(DownloaderTest, PlainHttpToAnotherHostIsRefused)
{
    CDownloader downloader("http://192.0.2.1/x.bin", WorkPath("x.bin"));
    EXPECT_EQ(downloader.ProbeSize(), 0u);
}

TEST_F(DownloaderTest, IdentityIsTheUpperHexSha1OfTheSourceList)
{
    // The text is hashed as it stands and need not be a valid address.
    EXPECT_EQ(CDownloader::IdentityOf("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST_F(DownloaderTest, StopRequestEndsWithZero)
{
    FileServer server;
    server.Put("/slow.bin", "slow");
    server.Stall("/slow.bin", std::chrono::milliseconds(1500));
    CDownloader downloader(server.Url("/slow.bin"), WorkPath("slow.bin"));
    // HEAD is answered without the stall, so the probe sees the four bytes of "slow" at once.
    ASSERT_EQ(downloader.ProbeSize(), 4u);
    ASSERT_EQ(downloader.Start(), 0);
    // The GET's answer is held back for 1500 ms, which leaves time for the stop to arrive before
    // the file is complete.
    downloader.RequestStop();
    EXPECT_EQ(downloader.WaitForEnd(), 0);
}

TEST_F(DownloaderTest, ResetMakesTheTaskNewForAnotherFile)
{
    FileServer server;
    server.Put("/mod/a.bin", "first file");
    server.Put("/mod/b.bin", "second file, longer");
    Progress progress;
    CDownloader downloader(server.Url("/mod/a.bin"), WorkPath("program/mod/a.bin"));
    EXPECT_EQ(downloader.GetRate(), 0.0);
    downloader.SetProgressCallback(&Progress::Report, &progress);
    downloader.SetExpectedSha256(platform::Sha256Hex("first file"));
    ASSERT_NE(downloader.ProbeSize(), 0u);
    ASSERT_EQ(downloader.Start(), 0);
    EXPECT_GE(downloader.GetRate(), 0.0);
    ASSERT_EQ(downloader.WaitForEnd(), 8);
    // Kept to show later that the second transfer adds no calls.
    const int callsForFirst = progress.calls.load();

    // Reset clears the size, the digest and the callback as a new object would have them.
    downloader.Reset(server.Url("/mod/b.bin"), WorkPath("program/mod/b.bin"));
    EXPECT_EQ(downloader.GetSize(), 0u);
    EXPECT_EQ(downloader.GetRate(), 0.0);
    ASSERT_NE(downloader.ProbeSize(), 0u);
    ASSERT_EQ(downloader.Start(), 0);
    // Had the first file's digest survived the reset, this content would not match it and the end
    // would be 6.
    EXPECT_EQ(downloader.WaitForEnd(), 8);
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("program/mod/b.bin")), "second file, longer");
    EXPECT_EQ(progress.calls.load(), callsForFirst);
}

TEST_F(DownloaderTest, FreeBytesOfTheFileSystemOrAllBitsWhenUnknown)
{
    const std::uint64_t free = GetDriveFreeBytes(WorkPath(""));
    // Checked separately because the all-bits value for "unknown" would also pass the test for
    // more than zero.
    EXPECT_NE(free, ~std::uint64_t{0});
    EXPECT_GT(free, 0u);
    EXPECT_EQ(GetDriveFreeBytes(WorkPath("no/such/folder")), ~std::uint64_t{0});
}
