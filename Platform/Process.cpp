/*
 * Starts programs with posix_spawn, collects their exit codes and runs shell commands with their
 * output captured. A command line can be split into arguments, which are started with chosen
 * standard streams and otherwise default signal handling. Each started process has to be reaped
 * once, by waiting for it, by polling until it has ended or by handing it to a background thread.
 * The shell runner combines these: it reads a pipe while checking for the command's end and the
 * time limit.
 */
#include "Platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char **environ;

namespace platform
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Follows the shell's convention for signals: a program killed by SIGKILL, number 9, gives 137. A
// status that is neither an exit nor a signal gives -1.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // The file actions run in the child in the order they are added here. Each call returns its
    // error code rather than setting errno, and the first failure skips the remaining calls that
    // can fail.
    int Prepare(const SpawnStreams &streams)
    {
        // Without an input stream the child reads from /dev/null and sees the end at once, instead
        // of taking input meant for this process. Output and error streams that are not given stay
        // the ones this process has.
        int result = streams.input >= 0 ? posix_spawn_file_actions_adddup2(&m_actions, streams.input, 0)
                                        : posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
        if (result == 0 && streams.output >= 0)
            result = posix_spawn_file_actions_adddup2(&m_actions, streams.output, 1);
        if (result == 0 && streams.error >= 0)
            result = posix_spawn_file_actions_adddup2(&m_actions, streams.error, 2);
        // Must follow the copies above, because it closes the descriptors they are made from. The
        // child keeps only 0, 1 and 2.
        if (result == 0)
            result = posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
        // The new program starts with no blocked signals and default handlers, whatever this one set.
        sigset_t signals;
        sigemptyset(&signals);
        if (result == 0)
            result = posix_spawnattr_setsigmask(&m_attributes, &signals);
        sigfillset(&signals);
        // The handling of these two signals cannot be changed, so they are left out of the set.
        sigdelset(&signals, SIGKILL);
        sigdelset(&signals, SIGSTOP);
        if (result == 0)
            result = posix_spawnattr_setsigdefault(&m_attributes, &signals);
        // The mask and the default set are ignored at the start unless these flags are set.
        if (result == 0)
            result = posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return result;
    }

    const posix_spawn_file_actions_t *Actions() const { return &m_actions; }
    const posix_spawnattr_t *Attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

} // namespace

// Splits by the quoting rules of Windows command lines. The program name follows simpler rules
// than the arguments after it. A blank line gives an empty list.
std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && IsBlank(line[i]))
        ++i;
    if (i == n)
        return arguments;

    std::string program;
    // A backslash has no special meaning in the program name, so a path ending in one keeps it.
    // The name ends at the closing quote even when no blank follows: "a b"c gives the program a b
    // and an argument c. An unclosed quote takes the rest of the line.
    if (line[i] == '"')
    {
        ++i;
        while (i < n && line[i] != '"')
            program.push_back(line[i++]);
        if (i < n)
            ++i;
    }
    else
    {
        while (i < n && !IsBlank(line[i]))
            program.push_back(line[i++]);
    }
    arguments.push_back(std::move(program));

    for (;;)
    {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i == n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n)
        {
            const char c = line[i];
            if (IsBlank(c) && !quoted)
                break;
            // Backslashes matter only in front of a quote, where each pair becomes one. Three and
            // a quote give one backslash and a literal quote; two and a quote give one backslash,
            // and the quote is left for the next pass to open or close quoting. Elsewhere they are
            // kept as they are.
            if (c == '\\')
            {
                size_t count = 0;
                while (i < n && line[i] == '\\')
                {
                    ++count;
                    ++i;
                }
                if (i < n && line[i] == '"')
                {
                    argument.append(count / 2, '\\');
                    if (count % 2 == 1)
                    {
                        argument.push_back('"');
                        ++i;
                    }
                }
                else
                    argument.append(count, '\\');
                continue;
            }
            if (c == '"')
            {
                // Inside quotes a doubled quote stands for one literal quote, and the quoting goes
                // on.
                if (quoted && i + 1 < n && line[i + 1] == '"')
                {
                    argument.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(c);
            ++i;
        }
        // Added even when empty, so that a pair of quotes alone passes an empty argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

bool SpawnProgram(const std::vector<std::string> &arguments, const SpawnStreams &streams, pid_t &pid, int &error)
{
    pid = 0;
    error = 0;
    if (arguments.empty() || arguments[0].empty())
    {
        error = ENOENT;
        return false;
    }
    // The pointers refer to the caller's strings, which outlive the call; the list has to end with
    // a null pointer.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    error = setup.Prepare(streams);
    if (error != 0)
        return false;
    const std::string &program = arguments[0];
    // A name with a slash is used as a path, and any other is searched for in PATH.
    if (program.find('/') != std::string::npos)
        error = posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
    else
        error = posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
    if (error != 0)
    {
        // The value of pid is not specified after a failed start, so it is set back to 0, which
        // ReleaseProgram ignores.
        pid = 0;
        return false;
    }
    return true;
}

// Blocks until the process ends and reaps it. Its number may then be given to another process, so
// it must not be waited for or signalled again. False means it could not be waited for, and
// exitCode is unchanged.
bool WaitForProgram(pid_t pid, int &exitCode)
{
    int status = 0;
    for (;;)
    {
        const pid_t result = ::waitpid(pid, &status, 0);
        if (result == pid)
        {
            exitCode = ExitCodeOf(status);
            return true;
        }
        if (result < 0 && errno != EINTR)
            return false;
    }
}

// Returns at once. A true result has usually reaped the process, so no further wait may follow;
// exitCode stays as it was if the wait failed.
bool ProgramHasEnded(pid_t pid, int &exitCode)
{
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == pid)
    {
        exitCode = ExitCodeOf(status);
        return true;
    }
    // A process that cannot be waited for any more counts as ended.
    return result < 0;
}

// A child nobody waits for stays behind as a zombie, so a detached thread waits for it. Zero and
// negative numbers are turned away because waitpid would take them for groups of children.
void ReleaseProgram(pid_t pid)
{
    if (pid <= 0)
        return;
    std::thread([pid] {
        int exitCode = 0;
        WaitForProgram(pid, exitCode);
    }).detach();
}

// A command that ends with a nonzero code still returns true, with the code in exitCode. Error
// output goes into the same pipe and so mixes with normal output. A negative timeout means no
// limit; after a timeout, output keeps what was read until then.
bool RunShellCommand(const std::string &command, std::string &output, int *exitCode, ShellCommandFailure &failure,
                     int &error, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    output.clear();
    failure = ShellCommandFailure::None;
    error = 0;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        error = errno;
        failure = ShellCommandFailure::Pipe;
        return false;
    }
    SpawnStreams streams;
    streams.output = pipeEnds[1];
    streams.error = pipeEnds[1];
    pid_t pid = 0;
    // This process's copy of the writing end is closed right after the start, as the pipe would
    // otherwise never report its end.
    const bool started = SpawnProgram({"/bin/sh", "-c", command}, streams, pid, error);
    ::close(pipeEnds[1]);
    if (!started)
    {
        ::close(pipeEnds[0]);
        failure = ShellCommandFailure::Start;
        return false;
    }

    // Once the command has ended, what it wrote is at most one pipe's worth; a program it left behind
    // may go on writing, so no more than that is read after the end.
    const int capacity = ::fcntl(pipeEnds[0], F_GETPIPE_SZ);
    const size_t drainLimit = capacity > 0 ? static_cast<size_t>(capacity) : 65536;
    size_t drainLeft = 0;
    int code = 0;
    bool ended = false;
    char buffer[4095];
    for (;;)
    {
        if (!ended && timeoutMilliseconds >= 0 && std::chrono::steady_clock::now() >= deadline)
        {
            ::kill(pid, SIGKILL);
            // Reaps the killed shell, which would otherwise remain as a zombie.
            WaitForProgram(pid, code);
            ::close(pipeEnds[0]);
            failure = ShellCommandFailure::TimedOut;
            return false;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // A silent command is looked at again after 200 milliseconds at the latest, to notice its
        // end or the deadline. Once it has ended, only what is already in the pipe is wanted, so
        // there is no waiting.
        const int ready = ::poll(&readable, 1, ended ? 0 : 200);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready > 0)
        {
            const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (count > 0)
            {
                output.append(buffer, static_cast<size_t>(count));
                if (ended)
                {
                    // With a limit of 65536 and full reads of 4095 bytes, sixteen reads leave 16,
                    // and the seventeenth ends the loop.
                    if (static_cast<size_t>(count) >= drainLeft)
                        break;
                    drainLeft -= static_cast<size_t>(count);
                }
                else if (ProgramHasEnded(pid, code))
                {
                    ended = true;
                    drainLeft = drainLimit;
                }
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            break; // the end of the output, or an error
        }
        if (ended)
            break; // ended, and nothing is left in the pipe
        // Does not leave the loop yet: the command may have written between the poll and its end,
        // so another pass empties the pipe.
        ended = ProgramHasEnded(pid, code);
        drainLeft = drainLimit;
    }
    ::close(pipeEnds[0]);
    // The loop can stop at the end of the output before the process was reaped. When ended is set,
    // that has been done already and must not be repeated.
    if (!ended)
        WaitForProgram(pid, code);
    if (exitCode)
        *exitCode = code;
    return true;
}

} // namespace platform
