#pragma once

// Starting other programs. Programs are started with posix_spawn from an argument list, without a
// shell; only RunShellCommand hands a text to /bin/sh, for the callers whose job is to run a command.
// Texts are UTF-8.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// Splits a command line into arguments by the rules programs of the original platform apply to their
// own command line:
// - the program name (first argument) runs to the next space or tab, or, when it begins with '"', to
//   the next '"'; backslashes in it are plain characters;
// - other arguments are separated by spaces and tabs outside double quotes;
// - 2n backslashes before a '"' give n backslashes and the quote opens or closes a quoted part;
//   2n+1 backslashes before a '"' give n backslashes and a literal '"';
// - backslashes not followed by '"' are plain characters;
// - inside a quoted part, "" gives a literal '"' and the part goes on.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// What a started program was given for its standard streams.
struct SpawnStreams
{
    int input = -1;  // -1: /dev/null
    int output = -1; // -1: the caller's own
    int error = -1;  // -1: the caller's own
};

// Starts arguments[0] with the other arguments, the caller's environment and folder. A program name
// without '/' is looked up in PATH. Only the three standard streams are passed on; every other open
// descriptor stays behind. True with the process id; false with the errno value (ENOENT for a program
// that is not there).
bool SpawnProgram(const std::vector<std::string> &arguments, const SpawnStreams &streams, pid_t &pid, int &error);

// Waits until the program ends and gives its exit code (128 + the signal number when a signal ended it).
bool WaitForProgram(pid_t pid, int &exitCode);
// Without waiting: true with the exit code when the program has ended.
bool ProgramHasEnded(pid_t pid, int &exitCode);
// For a program nobody will wait for: it is reaped in the background when it ends.
void ReleaseProgram(pid_t pid);

enum class ShellCommandFailure
{
    None,
    Pipe,  // the pipe for the output could not be made
    Start, // /bin/sh could not be started
    // The command ran longer than it was given; it was killed.
    TimedOut,
};

// Runs the command under /bin/sh -c with standard input from /dev/null and standard output and error
// captured together. The output is read while the command runs; once the command has ended, what is
// still in the pipe is read and the capture stops, even if a program it left behind holds the pipe
// open. exitCode (when given) receives the command's exit code.
// With a time-out in milliseconds (negative: none), a command still running when it passes is killed
// and the result is false with TimedOut (the output read so far is kept).
bool RunShellCommand(const std::string &command, std::string &output, int *exitCode, ShellCommandFailure &failure,
                     int &error, int timeoutMilliseconds = -1);

} // namespace platform
