#include "reader/net/DownOnline.h"

#include "reader/net/HandoffSegment.h"
#include "reader/common/SingleInstanceLock.h"

#include <QFile>
#include <QSharedMemory>

#include <cstdio>
#include <cstring>

namespace
{

// Puts a new file in the key file's place. Made while the old one still exists, it has another inode,
// and so the key another system number.
bool renewKeyFile(const QString &key)
{
    const QString fresh = key + ".new";
    QFile::remove(fresh);
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(key).constData()) == 0;
}

} // namespace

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

std::unique_ptr<QSharedMemory> CDownOnline::createSegment()
{
    const QString key = HandoffSegment::nativeKey();
    if (key.isEmpty())
        return nullptr;
    // One object per step: under a native key, Qt's object does no more work once a create failed.
    const auto segmentObject = [&key] {
        auto segment = std::make_unique<QSharedMemory>();
        segment->setNativeKey(key);
        return segment;
    };
    const auto cleared = [&key](std::unique_ptr<QSharedMemory> segment) -> std::unique_ptr<QSharedMemory> {
        if (!HandoffSegment::belongsToThisUser(key))
            return nullptr;
        HandoffSegment::Lock lock;
        std::memset(segment->data(), 0, static_cast<size_t>(segment->size()));
        return segment;
    };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        auto segment = segmentObject();
        if (segment->create(HandoffSegment::kSize, QSharedMemory::ReadWrite))
            return cleared(std::move(segment));
        if (segment->error() != QSharedMemory::AlreadyExists || SingleInstanceLock::heldByAnotherProcess())
            return nullptr;
        // A segment under the key that is not this user's own (the key's system number can be met by
        // chance, or on purpose) is left alone: a fresh key file gives a fresh number.
        if (!HandoffSegment::belongsToThisUser(key))
        {
            if (!renewKeyFile(key))
                return nullptr;
            continue;
        }
        // Left behind by a reader that is gone: once nobody is attached, detaching removes it.
        auto stale = segmentObject();
        if (stale->attach(QSharedMemory::ReadWrite))
            stale->detach();
    }
    // Still there (somebody keeps it attached): this user's own, so it serves as it is.
    auto segment = segmentObject();
    if (!segment->attach(QSharedMemory::ReadWrite))
        return nullptr;
    return cleared(std::move(segment));
}

void CDownOnline::run()
{
    const std::unique_ptr<QSharedMemory> segment = createSegment();
    if (!segment)
    {
        emit signal_unavailable();
        return;
    }
    emit signal_listening();
    while (!isInterruptionRequested())
    {
        QByteArray request;
        {
            HandoffSegment::Lock lock;
            request = HandoffSegment::decode(static_cast<const char *>(segment->constData()), segment->size());
            if (!request.isEmpty() && HandoffSegment::isRequest(request))
                std::memcpy(segment->data(), HandoffSegment::kTakenMark, 5);
            else
                request.clear();
        }
        if (!request.isEmpty())
            emit signal_downParam(request);
        for (int slept = 0; slept < 500 && !isInterruptionRequested(); slept += 50)
            msleep(50);
    }
}
