/*
 * Checks the interface log as a file on disk: what the library writes into it, when it appends,
 * and which symbols the library shows. Tests that open a log do so in a child process, because the
 * first successful CreateLogFile fixes the file for the rest of that load. The child reports only
 * through its exit code; the parent then reads the log's bytes and passes them to ReadEntries.
 * Clock readings taken before and after the child give the range in which the logged times must
 * lie.
 */
#include "tests/Folvex/FolvexLibrary.h"

#include "Platform/Clock.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

namespace
{

using folvextest::FolvexLibrary;
using folvextest::RunInFreshProcess;

// Written before a later load's first entry in a file that already has content. The entry's own CR
// LF follows it directly, so parsing can start right where the banner ends.
const std::string kBanner = "\r\n\r\n*********************************************";
// "创建流式接口日志" in GBK.
const std::string kCreateText = "\xB4\xB4\xBD\xA8\xC1\xF7\xCA\xBD\xBD\xD3\xBF\xDA\xC8\xD5\xD6\xBE";

// One entry: CR LF, the run id, TAB, the local time, TAB, the text.
const std::regex kEntry("\r\n(R([0-9]{4})([0-9]{2})([0-9]{2})([0-9]{2})([0-9]{2})([0-9]{2})[0-9]{8})\t"
                        "([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})\t(.*)");

struct Entry
{
    // "R", fourteen digits of local time and eight more digits, 23 characters in all.
    std::string runId;
    std::string text;
};

// Splits the log bytes after the given prefix into entries, checking each one's form and that its
// run id comes no later than its time and both fall inside [earliest, latest].
std::vector<Entry> ReadEntries(const std::string &bytes, const std::string &prefix, std::time_t earliest,
                               std::time_t latest)
{
    std::vector<Entry> entries;
    EXPECT_EQ(bytes.compare(0, prefix.size(), prefix), 0);
    size_t position = prefix.size();
    while (position < bytes.size())
    {
        // The search starts two bytes on, past the CR LF that opens this entry; from the position
        // itself it would find that same CR LF and cut an empty piece.
        size_t next = bytes.find("\r\n", position + 2);
        // No CR LF follows the last entry, so it runs to the end of the bytes.
        if (next == std::string::npos)
            next = bytes.size();
        const std::string piece = bytes.substr(position, next - position);
        std::smatch match;
        if (!std::regex_match(piece, match, kEntry))
        {
            // Parsing stops here, and the caller gets the entries read so far along with the
            // failure.
            ADD_FAILURE() << "not an entry: " << piece;
            break;
        }
        // Joins six consecutive groups into one time text. Groups 2 to 7 are the time inside the
        // run id, 8 to 13 the entry's own time, 1 the whole id and 14 the text.
        auto timeText = [&match](int field) {
            return match[field].str() + "-" + match[field + 1].str() + "-" + match[field + 2].str() + " " +
                   match[field + 3].str() + ":" + match[field + 4].str() + ":" + match[field + 5].str();
        };
        // The run id is made just before its entry is written, so the two may straddle a second.
        const std::string runTime = timeText(2);
        const std::string time = timeText(8);
        // The fields are zero-padded and run from year to second, so comparing the strings
        // compares the times.
        EXPECT_LE(runTime, time) << piece;
        EXPECT_GE(runTime, platform::FormatLocalTime(earliest, "%Y-%m-%d %H:%M:%S"));
        EXPECT_LE(time, platform::FormatLocalTime(latest, "%Y-%m-%d %H:%M:%S"));
        entries.push_back({match[1].str(), match[14].str()});
        position = next;
    }
    return entries;
}

std::time_t Seconds()
{
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

class LogExportsTest : public testsupport::IsolatedTest
{
};

TEST_F(LogExportsTest, OnlyTheExportsAreVisible)
{
    FolvexLibrary &folvex = FolvexLibrary::Shared();
    ASSERT_TRUE(folvex.IsLoaded()) << folvex.Error();
    EXPECT_TRUE(folvex.Exports("CreateLogFile"));
    // The mangled names are CLogFile::Write, InterfaceLog and platform::NextTimeStamp, which must
    // stay hidden inside the library.
    EXPECT_FALSE(folvex.Exports("_ZN8CLogFile5WriteERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_"));
    EXPECT_FALSE(folvex.Exports("_Z13InterfaceLogv"));
    EXPECT_FALSE(folvex.Exports("_ZN8platform13NextTimeStampB5cxx11Ev"));
}

TEST_F(LogExportsTest, NewLogFileStartsWithTheCreationEntry)
{
    const std::string path = WorkPath("接口.log");
    const std::time_t before = Seconds();
    ASSERT_EQ(RunInFreshProcess([&](FolvexLibrary &folvex) {
                  auto createLogFile = FOLVEX_BIND(folvex, CreateLogFile);
                  // A failed bind records its gtest failure in the child, where the parent can't
                  // see it, so the null has to become a non-zero exit code too.
                  return createLogFile != nullptr && createLogFile(path.c_str()) == 0 ? 0 : 1;
              }),
              0);
    const std::time_t after = Seconds();

    // The name is GBK in the call and UTF-8 on disk.
    const std::filesystem::path onDisk = WorkFolder() / "\xE6\x8E\xA5\xE5\x8F\xA3.log";
    const std::vector<Entry> entries = ReadEntries(testsupport::ReadFileBytes(onDisk), "", before, after);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, kCreateText);
    // The first stamp of a fresh load.
    EXPECT_EQ(entries[0].runId.substr(18), "00000");
}

TEST_F(LogExportsTest, EveryLoadAppendsItsOwnRunAfterABanner)
{
    const std::string path = WorkPath("shared.log");
    const std::time_t before = Seconds();
    auto create = [&](FolvexLibrary &folvex) {
        auto createLogFile = FOLVEX_BIND(folvex, CreateLogFile);
        return createLogFile != nullptr && createLogFile(path.c_str()) == 0 ? 0 : 1;
    };
    ASSERT_EQ(RunInFreshProcess(create), 0);
    // Taken between the two runs, so that the final file can be split into what the first load
    // wrote and what the second one added.
    const std::string firstRun = testsupport::ReadFileBytes(path);
    ASSERT_EQ(RunInFreshProcess(create), 0);
    const std::time_t after = Seconds();

    const std::string bytes = testsupport::ReadFileBytes(path);
    // The second load must leave the earlier bytes as they were and only add after them.
    ASSERT_EQ(bytes.compare(0, firstRun.size(), firstRun), 0);
    const std::vector<Entry> first = ReadEntries(firstRun, "", before, after);
    const std::vector<Entry> second = ReadEntries(bytes.substr(firstRun.size()), kBanner, before, after);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, kCreateText);
    EXPECT_NE(first[0].runId, second[0].runId);
}

TEST_F(LogExportsTest, LaterCallsKeepWritingIntoTheFirstFile)
{
    const std::string first = WorkPath("first.log");
    const std::string second = WorkPath("second.log");
    const std::time_t before = Seconds();
    ASSERT_EQ(RunInFreshProcess([&](FolvexLibrary &folvex) {
                  auto createLogFile = FOLVEX_BIND(folvex, CreateLogFile);
                  if (createLogFile == nullptr || createLogFile(first.c_str()) != 0)
                      return 1;
                  // The second call succeeds although its path is not used: it adds another entry,
                  // with a run id of its own, to the file already open.
                  return createLogFile(second.c_str()) == 0 ? 0 : 2;
              }),
              0);
    const std::time_t after = Seconds();
    EXPECT_FALSE(std::filesystem::exists(second));
    const std::vector<Entry> entries = ReadEntries(testsupport::ReadFileBytes(first), "", before, after);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].runId, entries[1].runId);
}

TEST_F(LogExportsTest, MissingFolderLeavesTheLogClosed)
{
    const std::string path = WorkPath("no/such/folder/interface.log");
    EXPECT_EQ(RunInFreshProcess([&](FolvexLibrary &folvex) {
                  auto createLogFile = FOLVEX_BIND(folvex, CreateLogFile);
                  if (createLogFile == nullptr)
                      return 1;
                  return createLogFile(path.c_str()) == -1 && createLogFile(nullptr) == -1 ? 0 : 2;
              }),
              0);
    // A failed open must not create the missing folders on the way.
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / "no"));
}

} // namespace
