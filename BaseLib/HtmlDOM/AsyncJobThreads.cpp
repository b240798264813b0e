/*
 * Runs each job on a thread of its own and posts finished jobs and dropped references to the
 * application's thread. One process-wide CDataThreadList owns the threads, with a mutex guarding
 * its list. Each thread reports its end through a shared flag, which the next Start uses to join
 * and remove it.
 */
#include "BaseLib/HtmlDOM/AsyncJobThreads.h"

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/RefPtr.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
// Joins finished threads as new ones start, and all of them when the process ends.
class CDataThreadList
{
public:
    ~CDataThreadList()
    {
        std::list<Entry> entries;
        {
            std::lock_guard lock(m_mutex);
            entries.swap(m_entries);
        }
        // The entries were swapped out so that the mutex is not held during these joins, which
        // last as long as the jobs do.
        for (Entry &entry : entries)
            if (entry.thread.joinable())
                entry.thread.join();
    }

    int Start(CParser::DataThreadProcedure procedure, CBase *job)
    {
        std::lock_guard lock(m_mutex);
        Reap();
        auto done = std::make_shared<std::atomic<bool>>(false);
        RefPtr<CBase> held = KeepRef(job);
        try
        {
            // The thread holds its own reference to the job. done is set last, so Reap joins only
            // threads with nothing left to do. The procedure must let no exception out, since that
            // would end the process.
            m_entries.push_back(Entry{std::thread([procedure, held, done]() mutable {
                                          procedure(held.Get());
                                          asyncjobs::ReleaseOnGuiThread(std::move(held));
                                          done->store(true);
                                      }),
                                      done});
        }
        catch (const std::system_error &)
        {
            return -1;
        }
        return 0;
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void Reap()
    {
        for (auto entry = m_entries.begin(); entry != m_entries.end();)
        {
            if (entry->done->load())
            {
                // Destroying a std::thread that is still joinable calls std::terminate, so the
                // join comes before the erase.
                entry->thread.join();
                entry = m_entries.erase(entry);
            }
            else
                ++entry;
        }
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries;
};

CDataThreadList &Threads()
{
    static CDataThreadList threads;
    return threads;
}
} // namespace

namespace asyncjobs
{
void ReleaseOnGuiThread(RefPtr<CBase> object)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr || !object)
        return;
    // The empty lambda only carries the reference, which goes when Qt destroys the delivered call.
    // Without an application it is dropped on the calling thread instead.
    QMetaObject::invokeMethod(application, [object = std::move(object)]() {}, Qt::QueuedConnection);
}

int Start(CParser::DataThreadProcedure procedure, CBase *job)
{
    if (procedure == nullptr || job == nullptr)
        return -1;
    return Threads().Start(procedure, job);
}

void HandBack(std::int32_t windowHandle, CAsyncJob *job)
{
    if (job == nullptr)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    RefPtr<CAsyncJob> held = KeepRef(job);
    if (application == nullptr || windowHandle == 0)
        return;
    QMetaObject::invokeMethod(
        application,
        [windowHandle, held = std::move(held)]() {
            // An object that is no CJobReceiver gives null, and the job is then released with the
            // lambda.
            auto *receiver = dynamic_cast<CJobReceiver *>(CHandleTable::ObjectOf(windowHandle));
            if (receiver != nullptr)
                receiver->OnAsyncJobDone(held.Get());
        },
        Qt::QueuedConnection);
}
} // namespace asyncjobs
