/*
 * Checks that running processes are found by the file they execute, and closed. Copies of
 * /bin/sleep in the test's own folder serve as the programs, so no other process on the machine
 * can match their paths.
 */
#include "Korvand/ProcessFinder.h"
#include "Platform/Process.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
namespace fs = std::filesystem;

class ProcessFinderTest : public testsupport::IsolatedTest
{
protected:
    // The argument 30 makes the program sleep for half a minute, long enough for the checks. The
    // wait for its exe link lasts at most 250 times 20 ms, or 5 seconds.
    pid_t Start(const fs::path &program)
    {
        pid_t pid = 0;
        int error = 0;
        EXPECT_TRUE(platform::SpawnProgram({program.string(), "30"}, {}, pid, error));
        // The child has replaced itself by the program once its exe names it.
        for (int i = 0; i < 250 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe") != program; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return pid;
    }
};
} // namespace

TEST_F(ProcessFinderTest, FindsTheProcessRunningAFileUnderAnySpellingOfItsPath)
{
    const fs::path copy = WorkFolder() / "bin" / "sleeper";
    fs::create_directories(copy.parent_path());
    fs::copy_file("/bin/sleep", copy);
    const pid_t pid = Start(copy);
    CProcessFinder finder;
    EXPECT_EQ(finder.FindByModulePath(copy.string()), pid);
    // Next carries on the search begun by FindByModulePath; 0 means there are no further matches.
    EXPECT_EQ(finder.Next(), 0);
    EXPECT_EQ(finder.FindByModulePath((WorkFolder() / "bin/../bin//sleeper").string()), pid);
    EXPECT_EQ(CProcessCloser::FindProcessByName("sleeper", false), pid);
    // The .exe ending is disregarded, since the file here is called just sleeper.
    EXPECT_EQ(CProcessCloser::FindProcessByName("sleeper.exe", true), pid);
    EXPECT_EQ(CProcessCloser::CloseProcess(pid, true), 1);
    int exitCode = 0;
    // Collects the ended child, which would otherwise stay in the process table as a zombie during
    // the next search.
    platform::WaitForProgram(pid, exitCode);
    EXPECT_EQ(finder.FindByModulePath(copy.string()), 0);
    EXPECT_EQ(finder.Next(), 0);
}

TEST_F(ProcessFinderTest, AnotherFileIsNotInUse)
{
    const fs::path other = WorkFolder() / "other";
    fs::copy_file("/bin/sleep", other);
    CProcessFinder finder;
    EXPECT_EQ(finder.FindByModulePath(other.string()), 0);
    // At least this test is running, so the 0 above concerns the path and not an empty process
    // list.
    EXPECT_NE(finder.First(), 0);
}
