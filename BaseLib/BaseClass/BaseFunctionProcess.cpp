#include "BaseLib/BaseClass/BaseFunctionProcess.h"

#include "BaseLib/BaseClass/BaseFunctionState.h"
#include "BaseLib/BaseClass/FileSystemPath.h"
#include "Platform/CodePage.h"
#include "Platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{

// An event that stays signalled once set.
class StopEvent
{
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// One waited-for program, owned by RunProgram; the worker hands it back through the stop event.
struct RunProgramTask
{
    std::string commandLine;
    StopEvent *stopEvent = nullptr;
    int exitCode = 100;
    int started = 0;
    char showLetter = 0;
};

void WatchProgram(RunProgramTask *task)
{
    PROCESS_INFORMATION info;
    if (StartProcess(task->commandLine, info, task->showLetter))
    {
        task->started = 1;
        int exitCode = 0;
        task->exitCode = 0;
        if (platform::WaitForProgram(info.dwProcessId, exitCode))
            task->exitCode = exitCode;
    }
    else
    {
        task->started = 0;
        task->exitCode = errno;
    }
    task->stopEvent->Set();
}

} // namespace

int StartProcess(const std::string &commandLine, PROCESS_INFORMATION &info, char /*showLetter*/)
{
    info = PROCESS_INFORMATION();
    std::string utf8;
    if (!platform::AnsiToUtf8(commandLine, utf8))
    {
        errno = EINVAL;
        return 0;
    }
    std::vector<std::string> arguments = platform::SplitCommandLine(utf8);
    if (arguments.empty())
    {
        errno = ENOENT;
        return 0;
    }
    std::replace(arguments[0].begin(), arguments[0].end(), '\\', '/');
    pid_t pid = 0;
    int error = 0;
    if (!platform::SpawnProgram(arguments, {}, pid, error))
    {
        errno = error;
        return 0;
    }
    info.dwProcessId = pid;
    return 1;
}

int RunProgram(const std::string &commandLine, int &exitCode, int wait, char showLetter)
{
    if (!wait)
    {
        PROCESS_INFORMATION info;
        if (!StartProcess(commandLine, info, showLetter))
            return -1;
        platform::ReleaseProgram(info.dwProcessId);
        return 0;
    }
    StopEvent stopEvent;
    RunProgramTask task;
    task.commandLine = commandLine;
    task.stopEvent = &stopEvent;
    task.showLetter = showLetter;
    std::thread worker;
    try
    {
        worker = std::thread(WatchProgram, &task);
    }
    catch (const std::system_error &)
    {
        return -1;
    }
    stopEvent.Wait();
    worker.join();
    exitCode = task.exitCode;
    return task.started ? 0 : -1;
}

int RunCommandLine(const std::string &commandText, std::string &data, int /*hide*/, int *exitCode)
{
    data.clear();
    std::string command;
    if (!platform::AnsiToUtf8(commandText, command))
    {
        SetLastErrorText("不能创建DOS命令行进程");
        return -1;
    }
    std::string output;
    platform::ShellCommandFailure failure = platform::ShellCommandFailure::None;
    int error = 0;
    if (!platform::RunShellCommand(command, output, exitCode, failure, error))
    {
        SetLastErrorText(failure == platform::ShellCommandFailure::Pipe ? "不能创建接收程序中标准输出的管道"
                                                                        : "不能创建DOS命令行进程");
        return -1;
    }
    data = FromFileSystemText(output);
    return 0;
}
