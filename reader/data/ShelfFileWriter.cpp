/*
 * Carries out file writes on one background thread, so that callers only queue them. A post leaves
 * a path and a function that makes the bytes and gets a ticket back; the worker, started by a post
 * when none runs, takes jobs from the front, writes them and records each file's stamp under its
 * ticket. One mutex guards the queue and the records, and one condition variable wakes both the
 * worker and the callers waiting in a flush.
 */
#include "reader/data/ShelfFileWriter.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/DataFileLog.h"
#include "reader/data/DomDocument.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct ShelfFileWriter::Private
{
    struct Job
    {
        QString path;
        quint64 ticket = 0;
        BytesMaker makeBytes;
    };

    std::mutex mutex;
    std::condition_variable changed;
    // Holds at most one job for a path, as post overwrites a waiting one.
    std::deque<Job> waiting;
    // The file being written now; empty when the worker is idle.
    QString writing;
    quint64 lastTicket = 0;
    // The last ticket posted for each file.
    QHash<QString, quint64> latest;
    // The stamp each file got from its last completed write, with that write's ticket.
    QHash<QString, QPair<quint64, QString>> written;
    bool stopping = false;
    std::thread worker;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            changed.wait(lock, [this] { return stopping || !waiting.empty(); });
            // An empty queue here means stopping is set; jobs still waiting at a stop are written
            // first.
            if (waiting.empty())
                return;
            Job job = std::move(waiting.front());
            waiting.pop_front();
            // Set before the lock is released, so that flush sees the file as busy from the queue
            // until its stamp is recorded.
            writing = job.path;
            lock.unlock();
            const QString stamp = write(job);
            lock.lock();
            // A failed write is recorded too, with an empty stamp, so its ticket does not stay
            // Waiting.
            written.insert(job.path, {job.ticket, stamp});
            writing.clear();
            changed.notify_all();
        }
    }

    static QString write(const Job &job)
    {
        // Made before the file lock is taken, so readers of data files are not held up meanwhile.
        const QByteArray bytes = job.makeBytes();
        QString error;
        bool done = false;
        {
            QWriteLocker locker(&DomDocument::dataFileLock());
            done = writeFileAtomically(job.path, bytes, false, &error);
        }
        if (!done)
        {
            reportDataFileFault(QStringLiteral("cannot save %1: %2").arg(job.path, error));
            return {};
        }
        return fileStamp(job.path);
    }

    bool busyWith(const QString &path) const
    {
        // While the worker is idle, writing is empty too and would match an empty path, so flush
        // would wait for nothing.
        if (path.isEmpty())
            return false;
        if (writing == path)
            return true;
        for (const Job &job : waiting)
        {
            if (job.path == path)
                return true;
        }
        return false;
    }
};

ShelfFileWriter &ShelfFileWriter::instance()
{
    // Ends with the program: its destructor finishes every write still waiting.
    static ShelfFileWriter writer;
    return writer;
}

ShelfFileWriter::ShelfFileWriter() : d(new Private)
{
    // Made first, so that they outlive the worker when the program ends without stopping it.
    DomDocument::dataFileLock();
    prepareDataFileFaultReports();
}

ShelfFileWriter::~ShelfFileWriter()
{
    stop();
    delete d;
}

void ShelfFileWriter::stop()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->worker.joinable())
            return;
        d->stopping = true;
    }
    d->changed.notify_all();
    // Joined without the mutex, which the worker needs to finish the queue.
    d->worker.join();
    std::lock_guard<std::mutex> lock(d->mutex);
    d->worker = std::thread();
    // Left set, it would make the next worker return as soon as its queue is empty.
    d->stopping = false;
}

quint64 ShelfFileWriter::post(const QString &path, BytesMaker makeBytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const quint64 ticket = ++d->lastTicket;
    bool replaced = false;
    for (Private::Job &job : d->waiting)
    {
        if (job.path == path)
        {
            // The job keeps its place in the queue: with A(5), B(6) waiting, a post for A gives
            // A(7), B(6), and stateOf answers Other for ticket 5.
            job = {path, ticket, std::move(makeBytes)};
            replaced = true;
            break;
        }
    }
    if (!replaced)
        d->waiting.push_back({path, ticket, std::move(makeBytes)});
    d->latest.insert(path, ticket);
    if (!d->worker.joinable())
        d->worker = std::thread([this] { d->run(); });
    d->changed.notify_all();
    return ticket;
}

void ShelfFileWriter::flush(const QString &path)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->changed.wait(lock, [this, &path] { return !d->busyWith(path); });
}

void ShelfFileWriter::flushAll()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    d->changed.wait(lock, [this] { return d->waiting.empty() && d->writing.isEmpty(); });
}

ShelfFileWriter::State ShelfFileWriter::stateOf(const QString &path, quint64 ticket, QString *stamp) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (ticket == 0)
        return d->busyWith(path) ? State::Other : State::Idle;
    if (d->latest.value(path) != ticket)
        return State::Other;
    const auto written = d->written.constFind(path);
    // The record may still be that of an earlier write of the file, so the ticket is compared too.
    if (written == d->written.constEnd() || written->first != ticket)
        return State::Waiting;
    if (stamp)
        *stamp = written->second;
    return State::Written;
}

QString ShelfFileWriter::fileStamp(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Inode, modification time and size: inode 812, 1700000000 s and 5 ns, 4096 bytes give
    // "812:1700000000.5:4096".
    return QStringLiteral("%1:%2.%3:%4")
        .arg(static_cast<qulonglong>(info.st_ino))
        .arg(static_cast<qlonglong>(info.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(info.st_mtim.tv_nsec))
        .arg(static_cast<qlonglong>(info.st_size));
}
