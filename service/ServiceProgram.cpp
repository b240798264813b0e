/*
 * Turns SIGTERM and SIGINT into an ordinary quit of the Qt event loop, and walks command line
 * options in pairs. The signals must be blocked before other threads exist, because threads
 * inherit the mask of their creator. A blocked signal stays pending, so one that arrives before
 * the descriptor is opened still ends the loop.
 */
#include "service/ServiceProgram.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace serviceprogram
{
namespace
{
sigset_t StopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    return stopSignals;
}
} // namespace

void BlockStopSignals()
{
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool ReadOptionPairs(const QStringList &arguments, const std::function<bool(const QString &, const QString &)> &take)
{
    // Index 0 is the program name. Given "prog --a 1 --b", take receives the first pair, then i =
    // 3 has no partner and the result is false.
    for (int i = 1; i < arguments.size(); i += 2)
        if (i + 1 >= arguments.size() || !take(arguments[i], arguments[i + 1]))
            return false;
    return true;
}

int RunUntilStopSignal()
{
    const sigset_t stopSignals = StopSignals();
    const int descriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (descriptor < 0)
        return QCoreApplication::exec();
    QSocketNotifier notifier(descriptor, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    const int result = QCoreApplication::exec();
    close(descriptor);
    return result;
}
} // namespace serviceprogram
