#pragma once

// The download program as the attachment control runs it: started from an argument list (never through
// a shell), then either waited for while the window keeps answering, or watched so that its outcome is
// told when it ends. Arguments are framework texts (GBK).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace attachprogram
{
// False when the program could not be started.
bool Start(const std::string &program, const std::vector<std::string> &arguments, pid_t &pid);
// Keeps the window's events going until the program ends; its exit code. A request to quit the application
// meanwhile does not end the wait: the program (an edit, say) is let finish and its outcome is kept.
int WaitAnswering(pid_t pid);
// Calls ended with the exit code on the window thread once the program has ended. A program still running
// when the application goes is left to finish on its own, never killed.
void Watch(pid_t pid, std::function<void(int exitCode)> ended);
} // namespace attachprogram
