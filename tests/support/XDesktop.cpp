/*
 * Starts a private Xvfb server with openbox on it, points this process's environment at it, and
 * drives or inspects it by running command-line tools. One state record holds the child pids, the
 * display name and the reason text: StartForThisProcess fills it, the queries read it and Stop
 * takes the children down again. Long-lived children are spawned and their pids kept, while short
 * tools go through RunCollecting, which waits for them and gathers their text. The xdotool and
 * screenshot calls answer false until a start has succeeded. Nothing locks the state, so calls
 * must not overlap between threads.
 */
#include "tests/support/XDesktop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport
{
namespace
{
struct DesktopState
{
    bool running = false;
    std::string reason = "the private desktop was not started";
    std::string display;
    pid_t server = -1;
    pid_t windowManager = -1;
    std::vector<pid_t> others;
};

DesktopState &State()
{
    // Built on the first call, which StartForThisProcess makes before it registers Stop with
    // atexit. Exit work runs in reverse order, so Stop still finds the state alive.
    static DesktopState state;
    return state;
}

bool FindProgram(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

pid_t Spawn(const std::vector<std::string> &arguments, int stdoutFd = -1)
{
    std::vector<char *> argv;
    // The pointers lead into the caller's strings, which must live until posix_spawnp returns.
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made as descriptor 1 loses close-on-exec, so a pipe opened with O_CLOEXEC still
    // reaches the child as its standard output.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

void Terminate(pid_t &pid)
{
    // Guards against kill with -1, which would signal every process this user may signal. It also
    // makes a second call harmless, since each way out below resets the pid.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Allows 50 waits of 20 ms, about one second, for a clean exit before SIGKILL. The waitpid
    // call also reaps the child, so no zombie stays behind.
    for (int i = 0; i < 50; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Runs a program to its end with its output collected; false when it could not start or failed.
bool RunCollecting(const std::vector<std::string> &arguments, std::string *output)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = Spawn(arguments, pipeFds[1]);
    // The parent's write end has to go before reading starts, or read would never see the end of
    // the output.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    // Output is drained before waitpid, because a child that fills the pipe would block and never
    // exit.
    while (pid > 0 && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    if (pid <= 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // The trimmed text is handed over even when the program then exits with an error; only a
    // failed start leaves it untouched.
    if (output)
        *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WaitForWindowManager()
{
    // openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages the screen.
    for (int i = 0; i < 100; ++i)
    {
        std::string output;
        if (RunCollecting({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &output) &&
            output.find("window id") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace

bool XDesktop::StartForThisProcess(int width, int height)
{
    DesktopState &state = State();
    if (state.running)
        return true;
    for (const char *program : {"Xvfb", "openbox", "xdotool", "xprop"})
    {
        if (!FindProgram(program))
        {
            state.reason = std::string("private desktop unavailable: ") + program + " is not installed";
            return false;
        }
    }
    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0)
        return false;
    // Xvfb writes its display number to this descriptor, so the child must inherit it.
    fcntl(displayPipe[1], F_SETFD, 0);
    // The defaults 1280 and 900 give "1280x900x24", width, height and colour depth.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    state.server = Spawn(
        {"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        -1);
    // With the parent's copy closed, an Xvfb that dies early ends the pipe, so the loop below
    // breaks at once instead of waiting out the 20 seconds.
    close(displayPipe[1]);
    std::string number;
    pollfd poller{displayPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces and is complete only at its line break. The 200 ms poll lets
    // the deadline be checked in between.
    while (state.server > 0 && std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos)
    {
        if (poll(&poller, 1, 200) > 0)
        {
            char buffer[32];
            const ssize_t got = read(displayPipe[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(displayPipe[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (state.server <= 0 || number.empty())
    {
        Terminate(state.server);
        state.reason = "private desktop unavailable: Xvfb did not start";
        return false;
    }
    // Output of "99\n" is trimmed to "99" and becomes ":99".
    state.display = ":" + number;
    // Must precede the next Spawn: openbox, and later xprop and xdotool, find the display through
    // the inherited environment.
    setenv("DISPLAY", state.display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    state.windowManager = Spawn({"openbox", "--sm-disable"});
    if (state.windowManager <= 0 || !WaitForWindowManager())
    {
        // The running flag is still false here, so Stop ends both children without writing a
        // reason of its own.
        Stop();
        state.reason = "private desktop unavailable: openbox did not take the screen";
        return false;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The windows draw without OpenGL. Qt's probe for it loads Mesa's software driver and unloads it again,
    // leaving an allocation the leak checker can no longer name or suppress.
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    state.running = true;
    state.reason.clear();
    std::atexit(&XDesktop::Stop);
    return true;
}

bool XDesktop::Running()
{
    return State().running;
}
const std::string &XDesktop::Reason()
{
    return State().reason;
}
const std::string &XDesktop::Display()
{
    return State().display;
}

bool XDesktop::Xdotool(const std::vector<std::string> &arguments, std::string *output)
{
    if (!Running())
        return false;
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCollecting(command, output);
}

bool XDesktop::WindowGeometry(const std::string &title, int *x, int *y, int *width, int *height)
{
    std::string ids;
    // The anchors keep "Reader" from matching "Reader settings". The title is read as a regular
    // expression.
    if (!Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids) || ids.empty())
        return false;
    const std::string id = ids.substr(0, ids.find('\n'));
    std::string shell;
    if (!Xdotool({"getwindowgeometry", "--shell", id}, &shell))
        return false;
    int values[4] = {0, 0, 0, 0};
    const char *names[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    std::stringstream lines(shell);
    std::string line;
    while (std::getline(lines, line))
    {
        for (int i = 0; i < 4; ++i)
        {
            // "WIDTH=640" matches at position 0 and is parsed from its seventh character, giving
            // 640. A value whose line is absent stays 0.
            if (line.rfind(names[i], 0) == 0)
                values[i] = std::atoi(line.c_str() + std::strlen(names[i]));
        }
    }
    *x = values[0];
    *y = values[1];
    *width = values[2];
    *height = values[3];
    return true;
}

bool XDesktop::FocusAnotherApplication()
{
    if (!Running())
        return false;
    // xmessage is a separate X client with a window of its own title; any other client would do.
    const char *title = "another-application";
    if (!FindProgram("xmessage"))
        return false;
    const pid_t pid = Spawn({"xmessage", "-name", title, "-title", title, "-geometry", "300x120+600+500", "other"});
    if (pid <= 0)
        return false;
    // Recorded before the window is awaited, so Stop ends the program even if its window never
    // shows.
    State().others.push_back(pid);
    std::string ids;
    for (int i = 0; i < 100 && ids.empty(); ++i)
    {
        Xdotool({"search", "--onlyvisible", "--name", title}, &ids);
        if (ids.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ids.empty())
        return false;
    const std::string id = ids.substr(0, ids.find('\n'));
    return Xdotool({"windowactivate", "--sync", id});
}

bool XDesktop::SaveScreen(const std::string &pngPath)
{
    if (!Running() || !FindProgram("import"))
        return false;
    return RunCollecting({"import", "-display", Display(), "-window", "root", pngPath}, nullptr);
}

void XDesktop::Stop()
{
    DesktopState &state = State();
    // Clients go first, then the window manager, and the server last, so none of them loses its
    // display while still running.
    for (pid_t &pid : state.others)
        Terminate(pid);
    state.others.clear();
    Terminate(state.windowManager);
    Terminate(state.server);
    // A desktop that never ran keeps the reason its start failed with.
    if (state.running)
        state.reason = "the private desktop was stopped";
    state.running = false;
}

} // namespace testsupport
