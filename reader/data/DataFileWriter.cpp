/*
 * Runs one background thread that saves files handed over by path, beside a direct path for
 * callers who need the result at once. m_waiting holds the newest bytes of each path and m_order
 * the sequence of the paths; under m_mutex both name the same files. The mutex is released during
 * disk work, which takes DomDocument's data file lock instead. m_wake tells the worker about new
 * work or a stop, and m_idle tells waiting callers that a write has ended.
 */
#include "reader/data/DataFileWriter.h"

#include "reader/data/AtomicFile.h"
#include "reader/data/DataFileLog.h"
#include "reader/data/DomDocument.h"

#include <QHash>
#include <QReadWriteLock>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace datafilewriter
{

namespace
{

struct Waiting
{
    QByteArray bytes;
    bool ownerOnly = false;
};

class Writer
{
public:
    Writer()
    {
        // Made first, so that they outlive the worker at the program's end.
        DomDocument::dataFileLock();
        prepareDataFileFaultReports();
    }

    // A std::thread that is still joinable when destroyed terminates the program, so the worker
    // has to be joined first.
    ~Writer() { stop(); }

    // Writes what waits and ends the worker; a later write behind the window starts it again.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_worker.joinable())
                return;
            m_stopping = true;
        }
        m_wake.notify_all();
        // Joined without holding m_mutex, since the worker needs it to finish its queue.
        m_worker.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_worker = std::thread();
        m_stopping = false;
    }

    void writeLater(const QString &path, const QByteArray &bytes, bool ownerOnly)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_waiting.contains(path))
                m_order.append(path);
            // Replaces the older bytes but keeps the path's place in the queue: three saves of one
            // file before the worker reaches it cause one write, with the third content.
            m_waiting.insert(path, {bytes, ownerOnly});
            // The worker starts with the first file handed over, so a program that only writes
            // directly never has this thread.
            if (!m_worker.joinable())
                m_worker = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    bool writeNow(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [&] { return m_writing != path; });
        // Whatever still waits is older than these bytes. Left in the queue, it would be written
        // afterwards and bring the old content back.
        m_waiting.remove(path);
        m_order.removeAll(path);
        m_writing = path;
        m_writingBytes = bytes;
        lock.unlock();
        const bool written = write(path, bytes, ownerOnly, error);
        lock.lock();
        m_writing.clear();
        m_writingBytes.clear();
        ++m_counts.now;
        lock.unlock();
        m_idle.notify_all();
        return written;
    }

    std::optional<QByteArray> waitingBytes(const QString &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The queue is looked at before the write under way, because bytes queued during a write
        // are the newer ones.
        const auto found = m_waiting.constFind(path);
        if (found != m_waiting.constEnd())
            return found->bytes;
        if (m_writing == path)
            return m_writingBytes;
        return std::nullopt;
    }

    void flush()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Files queued by other threads during the wait are waited for too, since the whole queue
        // has to be empty.
        m_idle.wait(lock, [&] { return m_order.isEmpty() && m_writing.isEmpty(); });
    }

    WriteCounts counts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts;
    }

private:
    static bool write(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
    {
        // The exclusive lock keeps out whoever holds the same lock for reading while the file is
        // replaced.
        QWriteLocker locker(&DomDocument::dataFileLock());
        return writeFileAtomically(path, bytes, ownerOnly, error);
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [&] { return m_stopping || !m_order.isEmpty(); });
            // The wait ends with an empty queue only when stopping, so a stop lets the worker
            // write everything queued before it leaves.
            if (m_order.isEmpty())
                return;
            const QString path = m_order.takeFirst();
            if (m_writing == path)
            {
                // Written on a caller's thread right now; ours waits behind it.
                m_order.append(path);
                m_idle.wait(lock, [&] { return m_writing.isEmpty(); });
                continue;
            }
            // Taken out before the mutex is released, so a writeLater during the write queues the
            // path afresh and is not lost.
            const Waiting waiting = m_waiting.take(path);
            m_writing = path;
            m_writingBytes = waiting.bytes;
            lock.unlock();
            QString error;
            // The caller has long gone on, so the log is the only place where this failure can
            // appear; the write is not tried again.
            if (!write(path, waiting.bytes, waiting.ownerOnly, &error))
                reportDataFileFault(QStringLiteral("cannot save %1: %2").arg(path, error));
            lock.lock();
            m_writing.clear();
            m_writingBytes.clear();
            ++m_counts.later;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QHash<QString, Waiting> m_waiting;
    QStringList m_order;
    QString m_writing;
    QByteArray m_writingBytes;
    WriteCounts m_counts;
    bool m_stopping = false;
    std::thread m_worker;
};

Writer &writer()
{
    // Created on first use, which the language makes safe between threads, and destroyed at the
    // program's end, where the destructor writes what still waits.
    static Writer instance;
    return instance;
}

} // namespace

void writeLater(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    writer().writeLater(path, bytes, ownerOnly);
}

bool writeNow(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *error)
{
    return writer().writeNow(path, bytes, ownerOnly, error);
}

std::optional<QByteArray> waitingBytes(const QString &path)
{
    return writer().waitingBytes(path);
}

void flush()
{
    writer().flush();
}

void stop()
{
    writer().stop();
}

WriteCounts writeCounts()
{
    return writer().counts();
}

} // namespace datafilewriter
