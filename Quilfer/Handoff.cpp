#include "Quilfer/Handoff.h"

#include "reader/net/HandoffSegment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSharedMemory>
#include <QThread>

#include <cstring>
#include <spawn.h>
#include <vector>

extern char **environ;

namespace Handoff
{

bool writeToRunningReader(const QByteArray &request, int waitMs)
{
    const QByteArray entry = HandoffSegment::encode(request);
    QSharedMemory segment;
    if (!HandoffSegment::useKey(segment))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!segment.attach(QSharedMemory::ReadWrite))
    {
        if (clock.elapsed() >= waitMs)
            return false;
        QThread::msleep(50);
    }
    // A segment of another account never gets the request.
    if (!HandoffSegment::belongsToThisUser(segment.nativeKey()))
    {
        segment.detach();
        return false;
    }
    {
        HandoffSegment::Lock lock;
        // An over-long entry is cut at the segment's end; its length then exceeds what follows and the
        // reader reads it as empty.
        std::memcpy(segment.data(), entry.constData(), static_cast<size_t>(qMin(segment.size(), entry.size())));
    }
    segment.detach();
    return true;
}

bool startReader(const QString &program, const QByteArray &request)
{
    const QByteArray path = QFile::encodeName(program);
    std::vector<char *> arguments{const_cast<char *>(path.constData())};
    QByteArray argument = request;
    if (!argument.isEmpty())
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    return posix_spawn(&child, path.constData(), nullptr, nullptr, arguments.data(), environ) == 0;
}

} // namespace Handoff
