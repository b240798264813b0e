/*
 * Starts a program from an argument vector and either lets go of it at once or polls about every
 * 20 ms until it ends or the deadline passes, with the outcome written back into the caller's
 * struct.
 */
#include "BaseLib/ClientProgram/LocalProgramRun.h"

#include <chrono>
#include <thread>

#include "BaseLib/BaseClass/FileSystemPath.h"
#include "BaseLib/Core/FormatText.h"
#include "Platform/Process.h"

int RunLocalProgram(LocalProgramRun &run)
{
    run.exitCode = 0;
    run.error.clear();
    std::vector<std::string> argv;
    argv.reserve(run.arguments.size() + 1);
    argv.push_back(run.program);
    argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
    pid_t pid = 0;
    int error = 0;
    if (!platform::SpawnProgram(argv, platform::SpawnStreams{}, pid, error))
    {
        run.error = FormatText("启动程序（%s）错误：%d", FromFileSystemText(run.program).c_str(), error);
        return -1;
    }
    if (!run.wait)
    {
        platform::ReleaseProgram(pid);
        return 0;
    }
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.waitSeconds);
    int code = 0;
    while (!platform::ProgramHasEnded(pid, code))
    {
        // Looked at only after the end test, so even with waitSeconds 0 a program that has already
        // ended still reports its exit code.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // Left running (the user may still be working in it), but no longer waited for.
            platform::ReleaseProgram(pid);
            run.error = FormatText("程序（%s）在%d秒内没有结束，不再等待", FromFileSystemText(run.program).c_str(),
                                   run.waitSeconds);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = code;
    return 0;
}
