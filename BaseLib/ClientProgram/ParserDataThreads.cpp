#include "BaseLib/ClientProgram/ParserDataThreads.h"

#include <condition_variable>

CParserDataThreads::CParserDataThreads(Poster poster, std::chrono::milliseconds lockWait)
    : m_poster(std::move(poster)), m_lockWait(lockWait)
{
}

int CParserDataThreads::Start(Procedure procedure, CBase *job)
{
    if (procedure == nullptr || job == nullptr)
        return -1;
    std::unique_lock lock(m_lock, m_lockWait);
    if (!lock.owns_lock() || m_closing)
        return -1;
    auto entry = std::make_shared<Entry>();
    entry->job = KeepRef(job);
    try
    {
        // The thread keeps a hold on the job of its own and hands it to the page's thread once the job has
        // run, delivered or not, also when the table is gone by then: a job and the page objects it holds
        // (a list's query, its owner) are released on the page's thread, never on this one.
        entry->thread = std::thread([owner = weak_from_this(), entry, procedure, poster = m_poster]() mutable {
            RefPtr<CBase> held = entry->job;
            Run(std::move(owner), std::move(entry), procedure);
            if (poster)
                poster([held = std::move(held)] {});
        });
    }
    catch (const std::system_error &)
    {
        return -1;
    }
    m_entries.push_back(entry);
    m_running = m_entries.size();
    return 0;
}

void CParserDataThreads::Run(std::weak_ptr<CParserDataThreads> owner, std::shared_ptr<Entry> entry, Procedure procedure)
{
    procedure(entry->job.Get());
    const std::shared_ptr<CParserDataThreads> threads = owner.lock();
    if (!threads)
        return;
    RefPtr<CAsyncJob> undelivered;
    {
        std::unique_lock lock(threads->m_lock, threads->m_lockWait);
        if (!lock.owns_lock())
            return;
        entry->ended = true;
        if (!entry->reported && !threads->m_closing)
            if (auto *job = dynamic_cast<CAsyncJob *>(entry->job.Get()))
                undelivered = KeepRef(job);
        entry->reported = true;
        // The closing parser joins or detaches the thread; otherwise the entry detaches itself.
        if (!threads->m_closing)
        {
            entry->thread.detach();
            std::erase(threads->m_entries, entry);
            threads->m_running = threads->m_entries.size();
        }
    }
    threads->m_ended.notify_all();
    if (undelivered)
        threads->Deliver(undelivered);
}

void CParserDataThreads::Finished(CAsyncJob *job)
{
    if (job == nullptr)
        return;
    {
        std::unique_lock lock(m_lock, m_lockWait);
        if (!lock.owns_lock() || m_closing)
            return;
        for (const auto &entry : m_entries)
            if (entry->job.Get() == job)
                entry->reported = true;
    }
    Deliver(KeepRef(job));
}

void CParserDataThreads::Deliver(const RefPtr<CAsyncJob> &job)
{
    std::weak_ptr<CParserDataThreads> owner = weak_from_this();
    m_poster([owner, job] {
        const std::shared_ptr<CParserDataThreads> threads = owner.lock();
        if (threads && !threads->IsClosing())
            job->Complete();
    });
}

void CParserDataThreads::Close()
{
    m_closing = true;
    std::vector<RefPtr<CAsyncJob>> stillRunning;
    {
        std::unique_lock lock(m_lock, m_lockWait);
        if (!lock.owns_lock())
            return;
        for (const auto &entry : m_entries)
            if (auto *job = dynamic_cast<CAsyncJob *>(entry->job.Get()))
                job->AbortTransfer();
        const auto deadline = std::chrono::steady_clock::now() + kEndWait;
        for (const auto &entry : m_entries)
        {
            m_ended.wait_until(lock, deadline, [&] { return entry->ended; });
            if (entry->ended)
                entry->thread.join();
            else
            {
                entry->thread.detach();
                if (auto *job = dynamic_cast<CAsyncJob *>(entry->job.Get()))
                    stillRunning.push_back(KeepRef(job));
            }
        }
        m_entries.clear();
        m_running = 0;
    }
    // Outside the lock: a job handing itself back holds its own lock while it waits for this one.
    for (const RefPtr<CAsyncJob> &job : stillRunning)
        job->ReleaseOwners();
}

bool CParserDataThreads::IsClosing()
{
    return m_closing;
}

std::size_t CParserDataThreads::RunningCount()
{
    return m_running;
}
