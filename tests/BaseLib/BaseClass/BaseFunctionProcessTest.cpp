/*
 * Starts real programs from command-line text and checks what comes back. RunProgram waits or
 * returns at once, StartProcess hands out a process id for the caller to wait on, and
 * RunCommandLine gives its text to a shell and collects the output. Return values tell whether the
 * start worked; the program's own verdict is in the exit code.
 */
#include "BaseLib/Core/BaseFunction.h"
#include "Platform/Process.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{

std::string TakeError()
{
    std::string text;
    TakeLastErrorText(text);
    return text;
}

class ProgramFunctionsTest : public testsupport::IsolatedTest
{
};

struct RunCase
{
    std::string commandLine;
    int result;
    int exitCode;
};

TEST_F(ProgramFunctionsTest, RunProgramWaitsAndGivesTheExitCode)
{
    // A program that ends with 1 or 3 still gives result 0. When the start fails, the exit code
    // carries the system error instead. A program killed by signal 9 reports 128 + 9 = 137, as
    // shells do.
    const std::vector<RunCase> cases = {
        {"/bin/true", 0, 0},
        {"\\bin\\true", 0, 0},
        {"false", 0, 1},
        {"sh -c \"exit 3\"", 0, 3},
        {"\"/bin/sh\" -c \"kill -KILL $$\"", 0, 128 + 9},
        {"/no/such/program --flag", -1, ENOENT},
        {"", -1, ENOENT},
    };
    for (const RunCase &test : cases)
    {
        int exitCode = -5;
        EXPECT_EQ(RunProgram(test.commandLine, exitCode, 1, 'H'), test.result) << test.commandLine;
        EXPECT_EQ(exitCode, test.exitCode) << test.commandLine;
    }
}

TEST_F(ProgramFunctionsTest, ArgumentsReachTheProgramWithoutAShell)
{
    const std::string out = WorkPath("out.txt");
    int exitCode = -1;
    // The text "$HOME; rm x" is one argument; no shell sees it apart from the explicit sh -c.
    ASSERT_EQ(RunProgram("sh -c \"printf '%s|%s' \\\"$0\\\" \\\"$1\\\" > '" + out + "'\" \"a b\" \"$HOME; rm x\"",
                         exitCode, 1, 0),
              0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out), "a b|$HOME; rm x");
}

TEST_F(ProgramFunctionsTest, RunProgramWithoutWaitingLeavesTheExitCode)
{
    int exitCode = 42;
    EXPECT_EQ(RunProgram("/bin/true", exitCode, 0, 0), 0);
    EXPECT_EQ(exitCode, 42);
    EXPECT_EQ(RunProgram("/no/such/program", exitCode, 0, 0), -1);
    // Without waiting there is no exit code to give, and even a failed start leaves the caller's
    // variable alone.
    EXPECT_EQ(exitCode, 42);
}

TEST_F(ProgramFunctionsTest, StartProcessHandsOutTheProcess)
{
    PROCESS_INFORMATION info;
    ASSERT_NE(StartProcess("sh -c \"exit 5\"", info, 'A'), 0);
    ASSERT_GT(info.dwProcessId, 0);
    int exitCode = -1;
    ASSERT_TRUE(platform::WaitForProgram(info.dwProcessId, exitCode));
    EXPECT_EQ(exitCode, 5);

    // StartProcess reports failure with 0, the reverse of RunProgram, and clears the process id
    // left by the earlier start.
    EXPECT_EQ(StartProcess("no-such-program-anywhere", info, 0), 0);
    EXPECT_EQ(info.dwProcessId, 0);
}

TEST_F(ProgramFunctionsTest, RunCommandLineCapturesTheOutput)
{
    std::string data = "old";
    int exitCode = -1;
    ASSERT_EQ(RunCommandLine("printf hi", data, 1, &exitCode), 0);
    EXPECT_EQ(data, "hi");
    EXPECT_EQ(exitCode, 0);

    ASSERT_EQ(RunCommandLine("true", data, 1), 0);
    EXPECT_EQ(data, "");
    EXPECT_EQ(data.size(), 0u);

    // Standard output and error output arrive in one text, in the order written.
    ASSERT_EQ(RunCommandLine("echo out; echo err >&2; exit 4", data, 0, &exitCode), 0);
    EXPECT_EQ(data, "out\nerr\n");
    EXPECT_EQ(exitCode, 4);

    // The command text is GBK here and UTF-8 for the shell; the output comes back as GBK.
    ASSERT_EQ(RunCommandLine("printf 中文", data, 1), 0);
    EXPECT_EQ(data, "中文");
    ASSERT_EQ(RunCommandLine("printf '\\344\\271\\246'", data, 1), 0); // UTF-8 of 书
    EXPECT_EQ(data, "书");

    // The byte 0xFF cannot occur in UTF-8, so no conversion is possible; the raw byte is returned
    // and no error text is stored.
    EXPECT_EQ(RunCommandLine("printf '\\377'", data, 1), 0); // not UTF-8: passed on as it is
    EXPECT_EQ(data, "\xFF");
    EXPECT_EQ(TakeError(), "");
}

} // namespace
