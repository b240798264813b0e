#include "reader/net/DownOnline.h"

#include "reader/net/HandoffSegment.h"
#include "reader/shell/SingleInstanceLock.h"

#include <QSharedMemory>

#include <cstring>

CDownOnline::CDownOnline(QObject *parent) : QThread(parent)
{
}

CDownOnline::~CDownOnline()
{
    stop();
}

void CDownOnline::stop()
{
    requestInterruption();
    wait();
}

bool CDownOnline::createSegment(QSharedMemory &segment)
{
    segment.setKey(HandoffSegment::kKey);
    if (!segment.create(HandoffSegment::kSize, QSharedMemory::ReadWrite))
    {
        if (segment.error() != QSharedMemory::AlreadyExists || SingleInstanceLock::heldByAnotherProcess())
            return false;
        // Left behind by a reader that is gone: once nobody is attached, detaching removes it.
        if (segment.attach(QSharedMemory::ReadWrite))
            segment.detach();
        if (!segment.create(HandoffSegment::kSize, QSharedMemory::ReadWrite) &&
            !segment.attach(QSharedMemory::ReadWrite))
            return false;
    }
    segment.lock();
    std::memset(segment.data(), 0, static_cast<size_t>(segment.size()));
    segment.unlock();
    return true;
}

void CDownOnline::run()
{
    QSharedMemory segment;
    if (!createSegment(segment))
    {
        emit signal_unavailable();
        return;
    }
    emit signal_listening();
    while (!isInterruptionRequested())
    {
        segment.lock();
        const QByteArray request = HandoffSegment::decode(static_cast<const char *>(segment.constData()), segment.size());
        if (!request.isEmpty() && HandoffSegment::isRequest(request))
        {
            std::memcpy(segment.data(), HandoffSegment::kTakenMark, 5);
            emit signal_downParam(request);
        }
        segment.unlock();
        for (int slept = 0; slept < 500 && !isInterruptionRequested(); slept += 50)
            msleep(50);
    }
}
