/*
 * Spawns a child process and then polls platform::ProgramHasEnded for its end, either inside
 * WaitAnswering, which holds its caller, or from the timer that Watch leaves behind.
 */
#include "BaseLib/FormControls/AttachmentProgram.h"

#include "Platform/CodePage.h"
#include "Platform/Process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace
{
constexpr int kPollMilliseconds = 50;
} // namespace

namespace attachprogram
{
bool Start(const std::string &program, const std::vector<std::string> &arguments, pid_t &pid)
{
    std::vector<std::string> line = {program};
    for (const std::string &argument : arguments)
        line.push_back(platform::ToUtf8(argument));
    int error = 0;
    return platform::SpawnProgram(line, {}, pid, error);
}

int WaitAnswering(pid_t pid)
{
    int exitCode = 0;
    // A loop of its own rather than an event loop: a quit request ends event loops, and must not end this
    // wait before the program has done its work.
    QTimer wake;
    // Nothing is connected to this timer: its ticks only wake processEvents, which would otherwise
    // sleep until some other event came and miss the end of the process.
    wake.start(kPollMilliseconds);
    while (!platform::ProgramHasEnded(pid, exitCode))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return exitCode;
}

void Watch(pid_t pid, std::function<void(int exitCode)> ended)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr)
    {
        platform::ReleaseProgram(pid);
        return;
    }
    auto *timer = new QTimer(application);
    const auto reaped = std::make_shared<bool>(false);
    // Destroying the application destroys the timer too, and a process not yet reaped is then
    // released here. The flag is shared because both lambdas need it.
    QObject::connect(timer, &QObject::destroyed, [pid, reaped] {
        if (!*reaped)
            platform::ReleaseProgram(pid);
    });
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, reaped, ended = std::move(ended)] {
        int exitCode = 0;
        if (*reaped || !platform::ProgramHasEnded(pid, exitCode))
            return;
        *reaped = true;
        timer->stop();
        // Not a plain delete: this lambda, with ended inside it, belongs to the timer's connection
        // and is still running.
        timer->deleteLater();
        ended(exitCode);
    });
    timer->start(kPollMilliseconds * 2);
}
} // namespace attachprogram
