#include "reader/shell/AsideFromWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <thread>

void runAsideFromWindow(const std::function<void()> &work)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread())
    {
        work();
        return;
    }
    QEventLoop loop;
    // The worker's quit is queued to the loop, so it ends the loop even when it comes before exec.
    std::thread worker([&work, &loop] {
        work();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}
