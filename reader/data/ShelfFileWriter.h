#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Writes data files on one worker thread, so a large file is not written while the window waits. Writes
// run one at a time in the order they were posted, so two never race; a write posted for a file that
// still waits for its turn replaces the waiting one. Each write replaces its file atomically.
class ShelfFileWriter
{
public:
    // Makes the bytes of the file on the worker thread; it must touch nothing another thread uses.
    using BytesMaker = std::function<QByteArray()>;

    static ShelfFileWriter &instance();

    // Queues a write of the file; the ticket names it for stampOf.
    quint64 post(const QString &path, BytesMaker makeBytes);
    // Returns once nothing for the file waits or is being written.
    void flush(const QString &path);
    // Returns once nothing at all waits or is being written.
    void flushAll();
    // Writes what waits and ends the worker thread; a later post starts it again.
    void stop();
    enum class State
    {
        Idle,    // no ticket given and nothing waits for the file
        Waiting, // the ticket's write is the file's last one posted and has not ended yet
        Written, // the ticket's write is the file's last one and ended; stamp says how it left the file
        Other,   // another write was posted for the file since, or (no ticket given) one waits for it
    };
    // Where the ticket's write of the file stands; ticket 0 asks only whether any write waits for it.
    // A write that failed leaves an empty stamp.
    State stateOf(const QString &path, quint64 ticket, QString *stamp = nullptr) const;

    // Which version of a file is on disk: a write replaces the file, so its identity changes too. Empty
    // when the file is missing.
    static QString fileStamp(const QString &path);

    ShelfFileWriter(const ShelfFileWriter &) = delete;
    ShelfFileWriter &operator=(const ShelfFileWriter &) = delete;

private:
    ShelfFileWriter();
    ~ShelfFileWriter();

    struct Private;
    Private *d;
};
