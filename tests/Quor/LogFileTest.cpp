/*
 * Runs CLogFile against real files in the test's work folder and compares the exact bytes it
 * leaves there. The usual order is SetPath, then Start, which hands back a run title, then Write
 * with that title. The fixture holds the clock still, so Entry can rebuild an expected record from
 * the title and text alone. The failure tests follow the same order with a path that cannot be
 * opened, or with none, and check that nothing reaches the disk.
 */
#include "Quor/LogFile.h"

#include "Platform/Clock.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace
{

// No line break at the end, because each entry brings its own leading one.
const std::string kBanner = "\r\n\r\n*********************************************";

// The milliseconds show up only in the run title (140307250), while the stamp inside an entry
// stops at the seconds (14:03:07).
platform::LocalTime FixedTime()
{
    return {.year = 2020, .month = 5, .day = 19, .hour = 14, .minute = 3, .second = 7, .millisecond = 250};
}

std::string Entry(const std::string &title, const std::string &text)
{
    return "\r\n" + title + "\t2020-05-19 14:03:07\t" + text;
}

class LogFileTest : public testsupport::IsolatedTest
{
protected:
    platform::ScopedClock m_clock{FixedTime()};
};

TEST_F(LogFileTest, NewFileStartsWithTheFirstEntry)
{
    CLogFile log;
    EXPECT_EQ(log.IsOpen(), 0);
    log.SetPath(WorkPath("interface.log"));
    EXPECT_EQ(log.IsOpen(), 1);

    std::string title;
    ASSERT_EQ(log.Start("创建流式接口日志", title), 0);
    // 23 is "R", 17 digits of date and time down to the millisecond, and 5 more characters that
    // the test leaves open.
    ASSERT_EQ(title.size(), 23u);
    EXPECT_EQ(title.substr(0, 18), "R20200519140307250");
    EXPECT_EQ(log.IsOpen(), 1);
    ASSERT_EQ(log.Write(title, "打开书"), 0);

    // Start's text lands in the file as GBK, eight characters in 16 bytes, whereas Write's text is
    // expected byte for byte as it was passed.
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("interface.log")),
              Entry(title, "\xB4\xB4\xBD\xA8\xC1\xF7\xCA\xBD\xBD\xD3\xBF\xDA\xC8\xD5\xD6\xBE") +
                  Entry(title, "打开书"));
}

TEST_F(LogFileTest, ExistingFileGetsTheBannerFirst)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(WorkPath("old.log"), "earlier run"));
    CLogFile log;
    log.SetPath(WorkPath("old.log"));
    std::string title;
    ASSERT_EQ(log.Start("start", title), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("old.log")), "earlier run" + kBanner + Entry(title, "start"));
}

TEST_F(LogFileTest, EachStartMakesANewRunId)
{
    CLogFile log;
    log.SetPath(WorkPath("runs.log"));
    std::string first, second;
    ASSERT_EQ(log.Start("one", first), 0);
    ASSERT_EQ(log.Start("two", second), 0);
    // With the clock fixed the first 18 characters are equal, so the last five must make the
    // difference.
    EXPECT_NE(first, second);
    EXPECT_EQ(testsupport::ReadFileBytes(WorkPath("runs.log")), Entry(first, "one") + Entry(second, "two"));
}

TEST_F(LogFileTest, MissingFolderClosesTheLogUntilAWriteCanOpenIt)
{
    CLogFile log;
    const std::string path = WorkPath("missing/interface.log");
    log.SetPath(path);
    std::string title = "unchanged";
    EXPECT_EQ(log.Start("start", title), -1);
    // The title is replaced even though Start failed, so the caller can still use it for later
    // writes.
    EXPECT_EQ(title.size(), 23u);
    EXPECT_EQ(log.IsOpen(), 0);
    EXPECT_FALSE(log.Open());
    EXPECT_EQ(log.Write(title, "lost"), -1);
    EXPECT_FALSE(std::filesystem::exists(path));

    std::filesystem::create_directory(WorkFolder() / "missing");
    // Write opens the file by itself here, without another Start, and a file new on disk gets no
    // banner.
    EXPECT_EQ(log.Write(title, "kept"), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path), Entry(title, "kept"));
}

TEST_F(LogFileTest, APathThatIsNotGbkOpensNoFile)
{
    // Cut at the bad byte, the path would name the file "cut" beside it.
    CLogFile log;
    log.SetPath(WorkPath("cut") + "\xFF.log");
    std::string title;
    EXPECT_EQ(log.Start("start", title), -1);
    EXPECT_EQ(log.IsOpen(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(WorkFolder()));
}

TEST_F(LogFileTest, OpenFileStaysInUseWhenThePathChanges)
{
    CLogFile log;
    log.SetPath(WorkPath("first.log"));
    std::string title;
    ASSERT_EQ(log.Start("a", title), 0);
    // The new path has no effect while first.log is open, so the second Start writes there too.
    log.SetPath(WorkPath("second.log"));
    ASSERT_EQ(log.Start("b", title), 0);
    EXPECT_FALSE(std::filesystem::exists(WorkPath("second.log")));
    EXPECT_NE(testsupport::ReadFileBytes(WorkPath("first.log")).find(Entry(title, "b")), std::string::npos);
}

TEST_F(LogFileTest, NoPathWritesNothing)
{
    CLogFile log;
    std::string title;
    EXPECT_FALSE(log.Open());
    EXPECT_EQ(log.Write("t", "x"), -1);
    EXPECT_EQ(log.Start("x", title), -1);
    EXPECT_EQ(log.IsOpen(), 0);
}

TEST_F(LogFileTest, EntriesOfSeveralThreadsStayWhole)
{
    CLogFile log;
    log.SetPath(WorkPath("threads.log"));
    std::string title;
    ASSERT_EQ(log.Start("start", title), 0);

    constexpr int kThreads = 4;
    constexpr int kEntries = 200;
    const std::string filler(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // No text contains a line break, so the reading loop below can take the next "\r\n" as
            // the start of another entry.
            for (int i = 0; i < kEntries; ++i)
                log.Write(title, std::to_string(t) + ":" + std::to_string(i) + filler);
        });
    for (std::thread &thread : threads)
        thread.join();

    const std::string bytes = testsupport::ReadFileBytes(WorkPath("threads.log"));
    std::set<std::string> seen;
    size_t position = 0;
    const std::string prefix = "\r\n" + title + "\t2020-05-19 14:03:07\t";
    while (position < bytes.size())
    {
        ASSERT_EQ(bytes.compare(position, prefix.size(), prefix), 0) << position;
        position += prefix.size();
        const size_t next = bytes.find("\r\n", position);
        const std::string text =
            bytes.substr(position, next == std::string::npos ? std::string::npos : next - position);
        seen.insert(text);
        position = next == std::string::npos ? bytes.size() : next;
    }
    // 1 + 4 * 200 = 801 distinct texts: the set has one for Start and one for each thread and
    // index pair, so a lost entry lowers the count.
    EXPECT_EQ(seen.size(), 1u + kThreads * kEntries);
    EXPECT_EQ(seen.count("3:199" + filler), 1u);
}

} // namespace
