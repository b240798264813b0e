#pragma once

// Starting a program of the local machine for a program flow: from an argument list, never through a
// shell, and, when the flow waits for it, for no longer than the policy allows.

#include <string>
#include <vector>

struct LocalProgramRun
{
    std::string program;                // file-system path (UTF-8)
    std::vector<std::string> arguments; // UTF-8, without the program
    bool wait = false;
    int waitSeconds = 600;
    // Results: the exit code when waited for (0 otherwise), and the reason of a failure (GBK).
    int exitCode = 0;
    std::string error;
};

// 0 when the program was started (and, when waited for, has ended within the time); -1 with the reason
// when it could not be started or ran too long (it is then left running
// without being waited for).
int RunLocalProgram(LocalProgramRun &run);
