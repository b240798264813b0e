// The vbscript program: output, arguments, exit codes and the error line on standard error.
#include "Platform/Process.h"
#include "tests/support/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{
// Starts the real vbscript program through the shell and checks what a caller sees: its output and
// its exit code. Run writes the script into the test's work folder, builds the command line and
// returns both results. The second fixture builds its own commands, because it also needs options
// and environment variables.
class Runner : public testsupport::IsolatedTest
{
protected:
    struct Result
    {
        // Starts at a value no test expects, so a command that never ran is not taken for success.
        int exitCode = -1;
        std::string output;
    };

    Result Run(const std::string &script, const std::string &arguments = {})
    {
        std::filesystem::path file = WorkFolder() / "script.vbs";
        std::ofstream(file) << script;
        Result result;
        platform::ShellCommandFailure failure;
        int error = 0;
        // The two paths are quoted for the shell, but the arguments are passed on as written, so a
        // test does its own quoting: first 'second arg' arrives as two arguments.
        std::string command = std::string("'") + VBSCRIPT_RUNNER + "' '" + file.string() + "' " + arguments;
        EXPECT_TRUE(platform::RunShellCommand(command, result.output, &result.exitCode, failure, error));
        return result;
    }
};

TEST_F(Runner, EchoesLinesAndEndsWithZero)
{
    Result r = Run("WScript.Echo \"hello\", WScript.Arguments.Count\nFor Each a In WScript.Arguments : WScript.Echo a : Next",
                   "first 'second arg'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "hello 2\nfirst\nsecond arg\n");
}

TEST_F(Runner, QuitGivesTheExitCode)
{
    Result r = Run("WScript.Echo \"a\"\nWScript.Quit 7\nWScript.Echo \"b\"");
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.output, "a\n");
}

TEST_F(Runner, AnUncaughtErrorIsReportedWithFileLineAndColumn)
{
    // The column is that of the statement, not of the division: two spaces come before y, which
    // gives 3.
    Result r = Run("x = 1\n  y = x / 0\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("script.vbs(2, 3): VBScript runtime error: Division by zero"), std::string::npos)
        << r.output;
}

TEST_F(Runner, ASyntaxErrorIsReportedBeforeAnythingRuns)
{
    Result r = Run("WScript.Echo 1\nIf x Then\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output.find("1\n"), std::string::npos);
    EXPECT_NE(r.output.find("script.vbs(3, 1): VBScript compilation error: Expected 'End'"), std::string::npos)
        << r.output;
}

// Err is cleared between the attempts, so each 429 belongs to its own call. The exit code is 0
// because the script traps all three errors.
TEST_F(Runner, ScriptsReachNoFilesOrProcesses)
{
    Result r = Run("On Error Resume Next\n"
                   "Set f = CreateObject(\"Scripting.FileSystemObject\")\nWScript.Echo Err.Number\nErr.Clear\n"
                   "Set s = CreateObject(\"WScript.Shell\")\nWScript.Echo Err.Number\nErr.Clear\n"
                   "Set x = GetObject(\"winmgmts:\")\nWScript.Echo Err.Number");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "429\n429\n429\n");
}

} // namespace

namespace
{
class RunnerLimits : public testsupport::IsolatedTest
{
};

TEST_F(RunnerLimits, ComeFromOptionsAndTheEnvironment)
{
    std::filesystem::path file = WorkFolder() / "limits.vbs";
    std::ofstream(file) << "Function R(n) : R = R(n + 1) : End Function\nIf WScript.Arguments(0) = \"loop\" Then\n"
                           " Do : Loop\nElse\n x = R(1)\nEnd If\n";
    struct Case
    {
        // Put directly in front of the program's path, so an environment setting has to end in a
        // space.
        std::string prefix;
        std::string options;
        std::string argument;
        std::string message;
    };
    const Case cases[] = {
        {"", "--timeout 0.2", "loop", "time limit"},
        {"VBSCRIPT_TIMEOUT=0.2 ", "", "loop", "time limit"},
        {"", "--depth 20", "deep", "Out of stack space"},
        {"VBSCRIPT_DEPTH=x ", "", "deep", "VBSCRIPT_DEPTH is not a valid limit"},
        {"", "--memory", "deep", "usage: vbscript"},
    };
    // The word "loop" makes the script spin until the time limit; any other argument makes it
    // recurse until the depth limit. The rows with a bad setting fail with a message about that
    // setting instead.
    for (const Case &c : cases)
    {
        std::string output;
        int exitCode = -1;
        platform::ShellCommandFailure failure;
        int error = 0;
        std::string command = c.prefix + "'" + VBSCRIPT_RUNNER + "' " + c.options + " '" + file.string() + "' " + c.argument;
        ASSERT_TRUE(platform::RunShellCommand(command, output, &exitCode, failure, error));
        EXPECT_NE(exitCode, 0) << command;
        EXPECT_NE(output.find(c.message), std::string::npos) << command << ": " << output;
    }
}
} // namespace
