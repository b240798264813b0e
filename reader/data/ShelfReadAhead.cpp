#include "reader/data/ShelfReadAhead.h"

#include "reader/data/DomDocument.h"
#include "reader/data/ShelfFileWriter.h"

#include <QFile>

#include <chrono>
#include <future>
#include <mutex>

namespace
{

struct ReadAhead
{
    QString path;
    bool parsed = false;
    ShelfContent content;
    QString stamp;
};

struct Pending
{
    std::mutex mutex;
    QString path;
    std::future<ReadAhead> result;
};

Pending &pending()
{
    static Pending slot;
    return slot;
}

ReadAhead readFile(const QString &path, const QString &unclassified)
{
    ReadAhead read;
    read.path = path;
    QByteArray bytes;
    {
        QReadLocker locker(&DomDocument::dataFileLock());
        read.stamp = ShelfFileWriter::fileStamp(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return read;
        bytes = file.readAll();
    }
    read.parsed = readShelfXml(bytes, unclassified, read.content);
    return read;
}

} // namespace

void readShelfAhead(const QString &path, const QString &unclassified)
{
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.result.valid())
        slot.result.wait();
    slot.path = path;
    slot.result = std::async(std::launch::async, readFile, path, unclassified);
}

bool isShelfBeingReadAhead(const QString &path)
{
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.result.valid() && slot.path == path &&
           slot.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool takeShelfReadAhead(const QString &path, ShelfContent &content, QString &stamp)
{
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.result.valid() || slot.path != path)
        return false;
    ReadAhead read = slot.result.get();
    slot.path.clear();
    if (!read.parsed || read.stamp.isEmpty() || read.stamp != ShelfFileWriter::fileStamp(path))
        return false;
    content = std::move(read.content);
    stamp = read.stamp;
    return true;
}
