#pragma once

// Starting programs and running commands. Command lines are GBK texts split into arguments by the
// quoting rules of platform::SplitCommandLine; no shell takes part, except in RunCommandLine, whose
// job is to run a command text under /bin/sh. Programs have no windows here: the show letter is
// accepted and has no effect.

#include <sys/types.h>

#include <string>

// The started program.
struct PROCESS_INFORMATION
{
    pid_t dwProcessId = 0;
};

// Starts the command line's program (a name without '/' is looked up in PATH; '\' in the program
// path is read as '/') with the caller's environment and folder, passing on only the standard
// streams. The caller then waits for it (platform::WaitForProgram) or lets it go
// (platform::ReleaseProgram). Nonzero when the program was started, else 0 (errno tells why).
int StartProcess(const std::string &commandLine, PROCESS_INFORMATION &info, char showLetter);

// Starts the program; with the wait flag it waits on a worker thread until the program has ended and
// gives its exit code (128 + the signal number when a signal ended it; the errno value when it could
// not be started). Without the wait flag the exit code is not touched. 0 when the program was
// started, -1 otherwise.
int RunProgram(const std::string &commandLine, int &exitCode, int wait, char showLetter);

// Runs the command text under /bin/sh -c with empty standard input and captures its standard output
// and standard error together, converted from UTF-8 to GBK when they are UTF-8. The data is emptied
// first. 0, or -1 with a message in the last error text. exitCode, when given, receives the command's
// exit code.
int RunCommandLine(const std::string &commandText, std::string &data, int hide, int *exitCode = nullptr);
