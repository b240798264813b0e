/*
 * Keeps one read of the shelf file running or finished in a single slot for the whole program. The
 * read runs through std::async and delivers twice: the first books through a promise, as soon as
 * they are known, and the whole content through the future. Taking the content empties the slot,
 * and it is handed over only if the file's stamp is still the one seen when it was read.
 */
#include "reader/data/ShelfReadAhead.h"

#include "reader/data/DomDocument.h"
#include "reader/data/ShelfFileWriter.h"

#include <QFile>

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

using FirstBooks = std::shared_ptr<const ShelfContent>;

// A valid result means that a read was started and not yet taken; the mutex guards the other
// members.
struct Pending
{
    std::mutex mutex;
    QString path;
    std::future<ReadAhead> result;
    std::shared_future<FirstBooks> firstBooks;
};

Pending &pending()
{
    static Pending slot;
    return slot;
}

ReadAhead readFile(const QString &path, const QString &unclassified, std::promise<FirstBooks> firstBooks)
{
    // A promise accepts one value only and throws on a second, while both the callback and the end
    // of the read offer one.
    bool firstBooksGiven = false;
    const auto giveFirstBooks = [&firstBooks, &firstBooksGiven](FirstBooks books) {
        if (firstBooksGiven)
            return;
        firstBooksGiven = true;
        firstBooks.set_value(std::move(books));
    };
    ReadAhead read;
    read.path = path;
    QByteArray bytes;
    {
        QReadLocker locker(&DomDocument::dataFileLock());
        // Taken under the same lock as the bytes, so ShelfFileWriter cannot replace the file
        // between stamp and reading.
        read.stamp = ShelfFileWriter::fileStamp(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
        {
            // Without a value here, a caller waiting for the first books would get a broken
            // promise exception.
            giveFirstBooks(nullptr);
            return read;
        }
        bytes = file.readAll();
    }
    read.parsed = readShelfXml(bytes, unclassified, read.content, 0, [&giveFirstBooks](const ShelfContent &first) {
        giveFirstBooks(std::make_shared<const ShelfContent>(first));
    });
    // Does nothing if the callback already gave the first books, even when the rest did not parse.
    giveFirstBooks(read.parsed ? std::make_shared<const ShelfContent>(read.content) : nullptr);
    return read;
}

} // namespace

void readShelfAhead(const QString &path, const QString &unclassified)
{
    // Made before the slot, so that the lock outlives a read the program's end waits for.
    DomDocument::dataFileLock();
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Waits with the slot locked, so other calls on the slot wait as well until the earlier read
    // has ended.
    if (slot.result.valid())
        slot.result.wait();
    slot.path = path;
    std::promise<FirstBooks> firstBooks;
    slot.firstBooks = firstBooks.get_future().share();
    slot.result = std::async(std::launch::async, readFile, path, unclassified, std::move(firstBooks));
}

bool hasShelfReadAhead(const QString &path)
{
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.result.valid() && slot.path == path;
}

bool takeShelfReadAhead(const QString &path, ShelfContent &content, QString &stamp)
{
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.result.valid() || slot.path != path)
        return false;
    // get() leaves the future invalid, so the read counts as taken even if its content is refused
    // below.
    ReadAhead read = slot.result.get();
    slot.path.clear();
    slot.firstBooks = {};
    if (!read.parsed || read.stamp.isEmpty() || read.stamp != ShelfFileWriter::fileStamp(path))
        return false;
    content = std::move(read.content);
    stamp = read.stamp;
    return true;
}

std::shared_ptr<const ShelfContent> shelfReadAheadFirstBooks(const QString &path)
{
    std::shared_future<FirstBooks> firstBooks;
    {
        Pending &slot = pending();
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.result.valid() || slot.path != path || !slot.firstBooks.valid())
            return nullptr;
        // Copied out so that the wait below runs without the mutex; a take that clears the slot
        // meanwhile does not disturb this copy.
        firstBooks = slot.firstBooks;
    }
    return firstBooks.get();
}

void finishShelfReadAhead()
{
    Pending &slot = pending();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.result.valid())
        slot.result.wait();
}
