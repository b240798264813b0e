#pragma once

// Runs a piece of a test in a forked child, for what must not touch the test program itself: a file
// size limit, a private mount, a kill at a random moment.

#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace platformtest
{

// Starts body in a child process that ends with body's result as its exit code.
inline pid_t StartChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitForChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunInChild(const std::function<int()> &body)
{
    const pid_t pid = StartChild(body);
    return pid < 0 ? -1 : WaitForChild(pid);
}

// In a child: mounts a small memory file system on the folder, in a mount namespace of the child's
// own so nothing outside sees it. False where the system does not allow it.
inline bool MountPrivateMemoryFileSystem(const std::string &folder, const char *options)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
}

} // namespace platformtest
