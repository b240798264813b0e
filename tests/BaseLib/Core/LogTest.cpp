/*
 * Writes entries, results and plain texts through a file log and compares the bytes that end up on
 * disk. The fixture opens a log in an isolated work folder; a test creates an entry, may give it a
 * result, and hands it to AddLog or AddResultLog. LogLines flushes before it reads, since entries
 * reach the file through a writer and not in the caller's own step. Other tests hold the file
 * lock, limit the file size or run eight threads at once to see which lines are kept, dropped or
 * moved to the backup. The last test covers the separate exception log.
 */
#include "BaseLib/Core/FileLog.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

using testsupport::ReadFileBytes;

// Lets a test choose where the log goes: the constructor just stores folder and name, and
// PrepareLog passes them on to the base class when the log asks for them.
class TestFileLog : public CFileLog
{
public:
    TestFileLog(std::string folder, std::string name)
    {
        m_folder = std::move(folder);
        m_name = std::move(name);
    }

protected:
    std::int32_t PrepareLog() override
    {
        m_logFolder = m_folder;
        m_logName = m_name;
        return 1;
    }

private:
    std::string m_folder;
    std::string m_name;
};

// Splits at each CRLF and expects the bytes to end with one. "a\r\nb\r\n" gives "a" and "b" with
// start at 6, the size; "a\r\nb" stops with start at 3 of 4 and fails. Empty input gives no lines.
std::vector<std::string> Lines(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file ends inside a line";
    return lines;
}

class LogTest : public testsupport::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The environment comes first here and goes last in TearDown, so the log opens, writes and
        // closes inside it.
        IsolatedTest::SetUp();
        m_log = MakeRef<TestFileLog>(WorkPath("logs/ops"), "run");
        ASSERT_EQ(m_log->InitInstance(), 1);
    }
    void TearDown() override
    {
        m_log.Reset();
        IsolatedTest::TearDown();
    }

    std::vector<std::string> LogLines()
    {
        // Without the flush, entries still waiting for the writer would be missing from the file.
        m_log->Flush();
        return Lines(ReadFileBytes(m_log->GetLogPath()));
    }

    RefPtr<TestFileLog> m_log;
};

TEST_F(LogTest, EntryAndResultLines)
{
    stTextLogData *entry = CreateLogEntry(m_log, 1, nullptr, "1", "m", "f");
    ASSERT_NE(entry, nullptr);
    // Id and time are copied before the entry is handed over, so the expected lines below do not
    // depend on how long it lives.
    const std::string id = entry->m_id;
    const std::string time = entry->m_time;
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(time.size(), 23u);
    m_log->AddLog(entry);
    auto child = KeepRef(CreateLogEntry(m_log, 1, entry, "2", "c", "g"));
    child->Release(); // the creator's reference, kept by the RefPtr above
    EXPECT_EQ(child->m_parentId, id);
    entry->SetResult("ok");
    // AddResultLog uses up one reference. The extra one keeps child alive for the comparison of
    // its id and time at the end.
    child->AddRef();
    child->SetResultFlag(0);
    m_log->AddResultLog(child);

    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    // An entry without a parent shows -1 in the parent field. Fields are four spaces apart, and
    // "f" comes before "m" although CreateLogEntry takes them the other way round.
    EXPECT_EQ(lines[0], "-1    1    " + id + "    " + time + "    f    m");
    // The result line follows its entry; the one-line entry may come before or after it.
    std::sort(lines.begin() + 1, lines.end());
    // Both remaining lines start with the same id and four spaces, and '-' sorts before '2', so
    // after sorting the result line comes first.
    EXPECT_EQ(lines[1], id + "    ->    ok");
    // The entry already had its result when it was added, so entry and result share one line; flag
    // 0 appears as the text 错误.
    EXPECT_EQ(lines[2], id + "    2    " + child->m_id + "    " + child->m_time + "    g    c    ->    错误");
    EXPECT_EQ(m_log->GetDroppedCount(), 0);
}

TEST_F(LogTest, LevelDecidesWhetherAnEntryIsMade)
{
    // At the fixture's level an entry of level 10 is refused with null, so callers must be ready
    // for no entry. Once the level is raised to 10 the same call succeeds.
    EXPECT_EQ(CreateLogEntry(m_log, 10, nullptr, "1", "m", "f"), nullptr);
    m_log->SetLevel(10);
    stTextLogData *entry = CreateLogEntry(m_log, 10, nullptr, "1", "m", "f");
    ASSERT_NE(entry, nullptr);
    // This entry is not handed to the log, so its reference has to be given back here.
    entry->Release();
    EXPECT_EQ(m_log->WriteText(""), 0);
    EXPECT_EQ(std::filesystem::file_size(m_log->GetLogPath()), 0u);
}

TEST_F(LogTest, ResultWaitRunsOut)
{
    stTextLogData *entry = CreateLogEntry(m_log, 1, nullptr, "1", "m", "f");
    entry->m_waitTime = 20;
    const std::string id = entry->m_id;
    m_log->AddLog(entry);
    std::vector<std::string> lines;
    // Polls for at most 500 times 10 ms, about five seconds, and stops as soon as the second line
    // appears.
    for (int i = 0; i < 500 && lines.size() < 2; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = LogLines();
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], id + "    ->    等待超时");
    // A result set after the wait ran out writes nothing more.
    entry->SetResult("late");
    EXPECT_EQ(LogLines().size(), 2u);
}

TEST_F(LogTest, BusyFileCountsTheLineAsDropped)
{
    // A wait of 1 ms makes the log give up on the held lock quickly.
    m_log->SetLockWait(std::chrono::milliseconds(1));
    {
        std::lock_guard hold(m_log->GetFileLock());
        EXPECT_EQ(m_log->WriteText("x\r\n"), 0);
        stTextLogData *entry = CreateLogEntry(m_log, 1, nullptr, "1", "m", "f");
        m_log->AddLog(entry);
        entry->SetResult("ok");
        // The flush belongs inside the block: the writer has to meet the lock while it is held, or
        // the entry could still reach the file afterwards.
        m_log->Flush();
    }
    // One drop is counted in all, though the direct write and the entry both met the held lock;
    // the direct write also reports its failure by returning 0.
    EXPECT_EQ(m_log->GetDroppedCount(), 1);
    EXPECT_TRUE(LogLines().empty());
    const std::string exceptions = ReadFileBytes(GetExceptionLogPath());
    EXPECT_NE(exceptions.find("CLog"), std::string::npos);
}

TEST_F(LogTest, FailingWritesAreCountedAndReportedOnce)
{
    // 4094 characters and the CRLF make 4096 bytes, which becomes the size limit below, so not one
    // more byte fits.
    const std::string first = std::string(4094, 'f') + "\r\n";
    ASSERT_EQ(m_log->WriteText(first), 1);
    // The file may not grow: every later line fails as on a full disk.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit returns an
    // error that the log can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering just the soft limit allows it to be raised again afterwards. It applies to each
    // file by itself, so the short exception log can still grow.
    limited.rlim_cur = first.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (int i = 0; i < 5; ++i)
    {
        stTextLogData *entry = CreateLogEntry(m_log, 1, nullptr, "1", "lost", "f");
        entry->AddRef();
        entry->SetResult("r");
        m_log->AddResultLog(entry);
        entry->Release();
    }
    // The five entries must be tried before the old limit returns, otherwise some of them could be
    // written.
    m_log->Flush();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(m_log->GetDroppedCount(), 5);
    EXPECT_EQ(ReadFileBytes(m_log->GetLogPath()), first) << "no part of a failed line stays";
    const std::vector<std::string> reports = Lines(ReadFileBytes(GetExceptionLogPath()));
    EXPECT_EQ(reports.size(), 2u) << "one report of the failure, one of the lost lines";
    // The log is not stuck after the failures: with the limit restored the next line goes right
    // behind the first.
    ASSERT_EQ(m_log->WriteText("again\r\n"), 1);
    EXPECT_EQ(ReadFileBytes(m_log->GetLogPath()), first + "again\r\n");
}

TEST_F(LogTest, RotatesAtTheSizeLimit)
{
    // 1022 characters and the CRLF are 1024 bytes; 2048 such lines give exactly 2097152.
    const std::string line(1022, 'a');
    const std::string crlfLine = line + "\r\n";
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(m_log->WriteText(crlfLine), 1);
    EXPECT_EQ(std::filesystem::file_size(m_log->GetLogPath()), 2097152u);
    // Reaching the limit moves nothing by itself. The size is looked at when the next line
    // arrives, and that line starts the new file.
    EXPECT_FALSE(std::filesystem::exists(m_log->GetBackupPath()));
    ASSERT_EQ(m_log->WriteText("next\r\n"), 1);
    EXPECT_EQ(std::filesystem::file_size(m_log->GetBackupPath()), 2097152u);
    EXPECT_EQ(ReadFileBytes(m_log->GetLogPath()), "next\r\n");

    // Just below the limit nothing moves; the older backup is replaced when the limit is reached again.
    m_log->SetSizeLimit(10);
    ASSERT_EQ(m_log->WriteText("abc\r\n"), 1); // 11 bytes now
    EXPECT_EQ(ReadFileBytes(m_log->GetLogPath()), "next\r\nabc\r\n");
    ASSERT_EQ(m_log->WriteText("z\r\n"), 1);
    EXPECT_EQ(ReadFileBytes(m_log->GetBackupPath()), "next\r\nabc\r\n");
    EXPECT_EQ(ReadFileBytes(m_log->GetLogPath()), "z\r\n");
}

TEST_F(LogTest, EightWritersLoseNoLineAndMixNone)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    // 2 to the power of 40 bytes is far more than the test writes, so no rotation can take lines
    // out of the file that is counted.
    m_log->SetSizeLimit(std::int64_t{1} << 40);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
    {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
            {
                stTextLogData *entry =
                    CreateLogEntry(m_log, 1, nullptr, "1", "w" + std::to_string(t) + "-" + std::to_string(i), "f");
                entry->AddRef(); // kept until the writer has the entry
                // The result is set before the entry is added, so each entry gives one line and
                // the total must be 80000.
                entry->SetResult("r");
                m_log->AddResultLog(entry);
                entry->Release();
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string &line : lines)
    {
        // Each line is whole: fields in place and this writer's lines in its own order.
        const std::size_t at = line.find("    f    w");
        ASSERT_NE(at, std::string::npos) << line;
        // The searched text is ten characters long, so the rest starts at the writer's number:
        // "3-17    ->    r" reads as t = 3, dash and i = 17.
        std::istringstream rest(line.substr(at + 10));
        int t = -1;
        char dash = 0;
        int i = -1;
        rest >> t >> dash >> i;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Each writer's numbers must come as 0, 1, 2 and so on. Together with the total count this
        // shows that no line is lost, doubled or out of its writer's order.
        EXPECT_EQ(i, next[t]++) << line;
        EXPECT_TRUE(line.ends_with("    ->    r")) << line;
    }
    EXPECT_EQ(m_log->GetDroppedCount(), 0);
}

TEST(ExceptionLogTest, KeepsEveryLine)
{
    // There is no fixture here, so the test makes its own environment, which has to exist before
    // the first write.
    testsupport::IsolatedEnvironment environment;
    WriteExceptionLog("one");
    WriteExceptionLog("two");
    const std::vector<std::string> lines = Lines(ReadFileBytes(GetExceptionLogPath()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("    one"));
    EXPECT_TRUE(lines[1].ends_with("    two"));
    std::string folder;
    GetDefaultLogFolder(folder);
    EXPECT_TRUE(folder.ends_with("/FileLog"));
    // Searching backwards from position 0 can match only at the start, so 0 means the folder lies
    // below the environment's root.
    EXPECT_EQ(folder.rfind(environment.Root().string(), 0), 0u);
}

} // namespace
