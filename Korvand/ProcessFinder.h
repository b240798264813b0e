#pragma once

// Which running processes have a file loaded: as their program, as a mapped file (a library), or as an
// open file (a script its interpreter runs). Files are compared by device and inode, so any spelling of
// the path finds the same file, and there is no limit on the number of processes or modules. Only the
// processes the current user may inspect are seen.

#include <sys/types.h>

#include <string>
#include <vector>

class CProcessFinder
{
public:
    // Every process id; the first, or 0.
    pid_t First();
    // The next id of the current list, or 0 at its end.
    pid_t Next();
    // Replaces the list by the processes that have the file (UTF-8 path) loaded; the first, or 0.
    pid_t FindByModulePath(const std::string &path);

private:
    std::vector<pid_t> m_ids;
    std::size_t m_position = 0;
};

class CProcessCloser
{
public:
    // A process of the current user whose program file is named so (with ".exe" tried too when asked,
    // for names from the original platform's configurations); 0 when none.
    static pid_t FindProcessByName(const std::string &name, bool addExtension);
    // Asks the process to end (SIGTERM), waits up to 5000 ms, and with the terminate flag ends it
    // (SIGKILL). Nonzero when it is gone.
    static int CloseProcess(pid_t pid, bool terminate, int waitMilliseconds = 5000);
};
