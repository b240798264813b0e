/*
 * Covers the splitting of a command line into arguments, the starting of programs and the capture
 * of a shell command's output. SpawnProgram hands back a process id, and WaitForProgram turns the
 * end of that process into an exit code. RunShellCommand does both in one call and collects the
 * output as well. Its tests look at the awkward cases: output larger than a pipe, a background
 * process that outlives the shell, and descriptors that must not leak into the child.
 */
#include "Platform/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace
{

struct SplitCase
{
    const char *line;
    std::vector<std::string> arguments;
};

TEST(SplitCommandLine, FollowsTheQuotingRules)
{
    // Backslashes are special only before a quote: a pair gives one backslash and an odd one left
    // over makes the quote literal. So \\"a b" gives \a b, while \\\"a gives \"a. Two quotes in a
    // row inside a quoted part give one quote. The program name is simpler, as the last case
    // shows: its backslashes stay as they are and the next quote ends it, so the rest becomes an
    // argument without a space between.
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"prog\ta\tb", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\app.exe\" x", {"C:\\Program Files\\app.exe", "x"}},
        {"C:\\dir\\app.exe \\\\server\\share", {"C:\\dir\\app.exe", "\\\\server\\share"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p \\\"a", {"p", "\"a"}},
        {"p \\\\\"a b\"", {"p", "\\a b"}},
        {"p \\\\\\\"a", {"p", "\\\"a"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"\"prog with \\\"quote", {"prog with \\", "quote"}},
    };
    for (const SplitCase &test : cases)
        EXPECT_EQ(platform::SplitCommandLine(test.line), test.arguments) << test.line;
}

struct ExitCase
{
    std::vector<std::string> arguments;
    int exitCode;
};

TEST(SpawnProgram, GivesTheExitCode)
{
    // The bare names have to be found through PATH. A program ended by a signal gives 128 plus the
    // signal's number, 15 for SIGTERM.
    const std::vector<ExitCase> cases = {
        {{"/bin/true"}, 0},
        {{"false"}, 1},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
    };
    for (const ExitCase &test : cases)
    {
        pid_t pid = 0;
        int error = 0;
        ASSERT_TRUE(platform::SpawnProgram(test.arguments, {}, pid, error)) << test.arguments[0];
        int exitCode = -1;
        ASSERT_TRUE(platform::WaitForProgram(pid, exitCode));
        EXPECT_EQ(exitCode, test.exitCode) << test.arguments.back();
    }
}

TEST(SpawnProgram, AProgramThatIsNotThereIsNotStarted)
{
    for (const char *program : {"/no/such/program", "no-such-program-anywhere", ""})
    {
        // Not zero at first, so that the check below proves a failed start resets it.
        pid_t pid = 1;
        int error = 0;
        EXPECT_FALSE(platform::SpawnProgram({program}, {}, pid, error)) << program;
        EXPECT_EQ(error, ENOENT);
        EXPECT_EQ(pid, 0);
    }
}

TEST(RunShellCommand, CapturesOutputAndErrorTogether)
{
    std::string output;
    int exitCode = -1;
    platform::ShellCommandFailure failure;
    int error = 0;
    ASSERT_TRUE(platform::RunShellCommand("printf hi", output, &exitCode, failure, error));
    EXPECT_EQ(output, "hi");
    EXPECT_EQ(exitCode, 0);

    ASSERT_TRUE(platform::RunShellCommand("printf out; printf err >&2; exit 3", output, &exitCode, failure, error));
    // Both streams arrive in one text in the order written, and the "hi" of the earlier call is
    // gone: the output is replaced, not added to.
    EXPECT_EQ(output, "outerr");
    EXPECT_EQ(exitCode, 3);

    ASSERT_TRUE(platform::RunShellCommand("true", output, &exitCode, failure, error));
    EXPECT_EQ(output, "");

    // More than fits into the pipe at once.
    ASSERT_TRUE(platform::RunShellCommand("head -c 300000 /dev/zero | tr '\\0' x", output, &exitCode, failure, error));
    // A pipe holds far less than 300000 bytes by default, so the capture has to read while the
    // command still runs, or the command would block on its write.
    EXPECT_EQ(output, std::string(300000, 'x'));

    // Standard input is empty, so a command that reads it ends at once.
    ASSERT_TRUE(platform::RunShellCommand("cat; printf done", output, &exitCode, failure, error));
    EXPECT_EQ(output, "done");

    ASSERT_TRUE(platform::RunShellCommand("no-such-command-anywhere", output, &exitCode, failure, error));
    // The shell itself did start, so the call succeeds; 127 is the shell's own code for a command
    // it cannot find.
    EXPECT_EQ(exitCode, 127);
}

TEST(RunShellCommand, AProgramLeftBehindDoesNotKeepTheCaptureGoing)
{
    // The loop left in the background writes without pause and holds the pipe open; it ends when the
    // capture closes the pipe.
    std::string output;
    int exitCode = -1;
    platform::ShellCommandFailure failure;
    int error = 0;
    ASSERT_TRUE(platform::RunShellCommand("(while :; do echo chatter || exit; done) & printf done; exit 4", output,
                                          &exitCode, failure, error));
    // Searched for and not compared, because the loop's lines may stand before or after it.
    EXPECT_NE(output.find("done"), std::string::npos);
    EXPECT_EQ(exitCode, 4);
}

TEST(RunShellCommand, StartedProgramsInheritOnlyTheStandardStreams)
{
    const int fd = ::open("/dev/null", O_RDONLY); // inheritable on purpose
    ASSERT_GE(fd, 0);
    // dup2 gives a copy without the close-on-exec flag, so descriptor 57 would reach the command
    // unless the spawning closes it.
    const int high = ::dup2(fd, 57);
    ::close(fd);
    ASSERT_EQ(high, 57);
    std::string output;
    int exitCode = -1;
    platform::ShellCommandFailure failure;
    int error = 0;
    ASSERT_TRUE(platform::RunShellCommand("if [ -e /proc/self/fd/57 ]; then printf open; else printf closed; fi",
                                          output, &exitCode, failure, error));
    ::close(high);
    EXPECT_EQ(output, "closed");
}

} // namespace
