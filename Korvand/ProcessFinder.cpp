/*
 * Finds processes by reading /proc and ends them with signals. CProcessFinder keeps a list of
 * process ids and a position: First and FindByModulePath fill the list anew, and Next walks it
 * until it returns 0. Files are matched by device and inode, so different paths to one file count
 * as the same. CProcessCloser works without that list; it looks a program up by name and closes a
 * process by id.
 */
#include "Korvand/ProcessFinder.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
std::vector<pid_t> AllProcesses()
{
    std::vector<pid_t> ids;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return ids;
    while (const dirent *entry = ::readdir(proc))
    {
        char *end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only names that are numbers to their last character are processes: "1234" is taken,
        // "self" is not.
        if (id > 0 && end && *end == '\0')
            ids.push_back(static_cast<pid_t>(id));
    }
    ::closedir(proc);
    return ids;
}

bool SameFile(const std::string &path, dev_t device, ino_t inode)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

bool MapsFile(pid_t pid, ino_t inode, const struct stat &file)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // address perms offset dev inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device;
        unsigned long long number = 0;
        // The inode is compared first because it is cheap and rules out most lines. Inodes are
        // unique only within one device, so a match is confirmed below through the path.
        if (!(fields >> address >> perms >> offset >> device >> number) || number != inode)
            continue;
        std::string path;
        std::getline(fields, path);
        // The rest of the line is read whole so that a path with spaces survives; the search for
        // '/' skips the padding and passes over entries such as "[heap]".
        const std::size_t start = path.find('/');
        if (start != std::string::npos && SameFile(path.substr(start), file.st_dev, file.st_ino))
            return true;
    }
    return false;
}

bool OpensFile(pid_t pid, const struct stat &file)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *fds = ::opendir(folder.c_str());
    // The descriptors of a process that has ended or may not be inspected cannot be listed; it
    // counts as not having the file open.
    if (!fds)
        return false;
    bool found = false;
    // Entries in this folder are links, and stat follows them to the open file.
    while (const dirent *entry = ::readdir(fds))
        if (entry->d_name[0] != '.' && SameFile(folder + "/" + entry->d_name, file.st_dev, file.st_ino))
        {
            found = true;
            break;
        }
    ::closedir(fds);
    return found;
}
} // namespace

pid_t CProcessFinder::First()
{
    m_ids = AllProcesses();
    m_position = 0;
    return Next();
}

pid_t CProcessFinder::Next()
{
    // The list is a snapshot, so an id returned here may belong to a process that has ended since.
    return m_position < m_ids.size() ? m_ids[m_position++] : 0;
}

pid_t CProcessFinder::FindByModulePath(const std::string &path)
{
    m_ids.clear();
    m_position = 0;
    struct stat file
    {
    };
    // A target that does not exist yet cannot be in use, which is the normal case for a new file.
    if (::stat(path.c_str(), &file) != 0)
        return 0;
    for (const pid_t pid : AllProcesses())
    {
        const std::string base = "/proc/" + std::to_string(pid);
        if (SameFile(base + "/exe", file.st_dev, file.st_ino) || MapsFile(pid, file.st_ino, file) ||
            OpensFile(pid, file))
            m_ids.push_back(pid);
    }
    return Next();
}

pid_t CProcessCloser::FindProcessByName(const std::string &name, bool addExtension)
{
    const uid_t user = ::getuid();
    for (const pid_t pid : AllProcesses())
    {
        const std::string base = "/proc/" + std::to_string(pid);
        struct stat status
        {
        };
        // Processes of other users are passed over, so only the current user's programs are found.
        if (::stat(base.c_str(), &status) != 0 || status.st_uid != user)
            continue;
        char target[4096];
        // readlink writes no terminator, so the text is built from the returned length.
        const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        std::string program(target, static_cast<std::size_t>(length));
        program = program.substr(program.rfind('/') + 1);
        // With addExtension the names match in both directions: "demo" finds "demo.exe" and
        // "demo.exe" finds "demo". The comparison is case-sensitive.
        if (program == name || (addExtension && program + ".exe" == name) || (addExtension && program == name + ".exe"))
            return pid;
    }
    return 0;
}

int CProcessCloser::CloseProcess(pid_t pid, bool terminate, int waitMilliseconds)
{
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
        return ::kill(pid, 0) != 0 ? 1 : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    const auto gone = [pid] {
        // A child of ours that ended stays a zombie until reaped; count it as gone.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        // The program name stands in parentheses and may itself contain ')' or spaces, so the last
        // ')' is the reliable mark. In "812 (a) b) Z 1" the state is two characters after it.
        const std::size_t close = text.rfind(')');
        return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
    };
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (gone())
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A process that outlasts the deadline is left running and reported as 0 unless terminate is
    // set; then SIGKILL follows, which a process cannot catch or ignore.
    if (!terminate)
        return 0;
    ::kill(pid, SIGKILL);
    return 1;
}
