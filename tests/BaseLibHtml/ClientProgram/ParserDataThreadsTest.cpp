// The data threads of a page when their lock is not had in time: the caller is refused, a close still
// closes, a finished job is not delivered, and the table can then go away with its threads unjoined. A job
// and what it holds of the page are let go on the page's thread.

#include "BaseLib/ClientProgram/ParserDataThreads.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/SystemAddress.h"
#include "BaseLib/HttpClient/SqlSelect.h"
#include "tests/BaseLib/HttpClient/FakeListControl.h"
#include "tests/BaseLib/HttpClient/RecordStreamBytes.h"
#include "tests/BaseLib/HttpClient/ServerPageServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kShortLockWait{200};
// Only a bound against hanging; no test waits this long when it passes.
constexpr std::chrono::seconds kHangBound{30};

// What a job and the test see of each other: a gate the job's procedure waits at, and the job's end.
struct JobSignals
{
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void WaitOpen()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void SetReleased()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool WaitReleased()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kHangBound, [this] { return released; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool released = false;
    std::atomic<int> completions{0};
};

class GatedJob : public CAsyncJob
{
public:
    explicit GatedJob(std::shared_ptr<JobSignals> shared) : m_signals(std::move(shared)) {}
    ~GatedJob() override { m_signals->SetReleased(); }
    void Complete() override { ++m_signals->completions; }

    static void Procedure(CBase *job) { static_cast<GatedJob *>(job)->m_signals->WaitOpen(); }

private:
    std::shared_ptr<JobSignals> m_signals;
};

void NoWork(CBase *) {}

// Holds a lock on a thread of its own (a thread may not wait for a lock it holds) until it goes away.
class HeldLock
{
public:
    explicit HeldLock(std::timed_mutex &lock)
    {
        std::promise<void> taken;
        std::future<void> isTaken = taken.get_future();
        m_holder = std::thread([&lock, taken = std::move(taken), release = m_release.get_future()]() mutable {
            std::unique_lock held(lock);
            taken.set_value();
            release.wait();
        });
        isTaken.wait();
    }
    ~HeldLock()
    {
        m_release.set_value();
        m_holder.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_holder;
};

class LockableThreads : public CParserDataThreads
{
public:
    LockableThreads(Poster poster, std::chrono::milliseconds lockWait) : CParserDataThreads(std::move(poster), lockWait)
    {
    }
    using CParserDataThreads::Lock;
};

class ParserDataThreadsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The page's thread is the job's own here: what is posted runs at once.
        m_threads =
            std::make_shared<LockableThreads>([](const std::function<void()> &work) { work(); }, kShortLockWait);
        ASSERT_EQ(m_threads->Start(&GatedJob::Procedure, m_job.Get()), 0);
    }
    void TearDown() override
    {
        m_signals->Open();
        m_threads.reset();
    }

    // Ends the test's hold on the job and the table, and waits until the job's thread let go of it.
    void ReleaseJobAndTable()
    {
        m_job = nullptr;
        m_threads.reset();
        EXPECT_TRUE(m_signals->WaitReleased());
    }

    std::shared_ptr<JobSignals> m_signals = std::make_shared<JobSignals>();
    RefPtr<GatedJob> m_job = MakeRef<GatedJob>(m_signals);
    std::shared_ptr<LockableThreads> m_threads;
};
} // namespace

TEST_F(ParserDataThreadsTest, ACloseThatWaitedInVainStillClosesTheTable)
{
    {
        HeldLock held(m_threads->Lock());
        EXPECT_EQ(m_threads->Start(&NoWork, m_job.Get()), -1);
        m_threads->Close();
        EXPECT_TRUE(m_threads->IsClosing());
    }
    EXPECT_EQ(m_threads->Start(&NoWork, m_job.Get()), -1);
    // The job ends after the close: nothing is delivered, and its thread is left to end by itself.
    m_signals->Open();
    ReleaseJobAndTable();
    EXPECT_EQ(m_signals->completions, 0);
}

TEST_F(ParserDataThreadsTest, AJobWhoseReportWaitedInVainIsDroppedAndTheTableCanGo)
{
    {
        HeldLock held(m_threads->Lock());
        m_signals->Open();
        // The finished job's thread holds the table while it waits for the lock, and lets go when it gives up.
        const std::weak_ptr<LockableThreads> table = m_threads;
        const auto deadline = std::chrono::steady_clock::now() + kHangBound;
        while (table.use_count() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(table.use_count(), 2);
        while (table.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(table.use_count(), 1);
    }
    EXPECT_EQ(m_threads->RunningCount(), 1u);
    EXPECT_FALSE(m_threads->IsClosing());
    ReleaseJobAndTable();
    EXPECT_EQ(m_signals->completions, 0);
}

namespace
{
// A page object that notes the thread it was destroyed on.
class PageObject : public CBase
{
public:
    explicit PageObject(std::thread::id *destroyedOn) : m_destroyedOn(destroyedOn) {}
    ~PageObject() override { *m_destroyedOn = std::this_thread::get_id(); }

private:
    std::thread::id *m_destroyedOn;
};

// A job that holds a page object and whose transfer does not end when it is cut.
class OwningJob : public CAsyncJob
{
public:
    OwningJob(std::shared_ptr<JobSignals> shared, CBase *owner) : m_signals(std::move(shared)), m_owner(KeepRef(owner))
    {
    }
    ~OwningJob() override { m_signals->SetReleased(); }
    void Complete() override {}
    void AbortTransfer() override { ++aborts; }
    void ReleaseOwners() override { m_owner.Reset(); }

    static void Procedure(CBase *job) { static_cast<OwningJob *>(job)->m_signals->WaitOpen(); }

    std::atomic<int> aborts{0};

private:
    std::shared_ptr<JobSignals> m_signals;
    RefPtr<CBase> m_owner;
};

TEST(ParserDataThreadsCloseTest, EveryJobIsCutAndOneStillRunningLetsGoOfThePageOnThePagesThread)
{
    const auto gate = std::make_shared<JobSignals>();
    std::thread::id destroyedOn;
    RefPtr<OwningJob> job = MakeRef<OwningJob>(gate, MakeRef<PageObject>(&destroyedOn).Get());
    auto threads = std::make_shared<CParserDataThreads>([](std::function<void()>) {});
    ASSERT_EQ(threads->Start(&OwningJob::Procedure, job.Get()), 0);
    threads->Close();
    EXPECT_EQ(job->aborts, 1);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    job = nullptr;
    gate->Open();
    threads.reset();
    EXPECT_TRUE(gate->WaitReleased());
}
} // namespace

namespace
{
// Stands in for the page's thread: a call posted to it runs on the test's thread, and the poster waits until
// the call has run and been let go, as a page that is quick to answer would do.
class PageThread
{
public:
    CParserDataThreads::Poster Poster()
    {
        return [this](std::function<void()> work) {
            std::unique_lock lock(m_mutex);
            m_work = std::move(work);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_work; });
        };
    }
    // Runs the next posted call; false when none came.
    bool RunOne()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kHangBound, [this] { return static_cast<bool>(m_work); }))
            return false;
        std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        m_changed.notify_all();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_work;
};

// A parser whose data threads are a page's, posting to the test's page thread.
class ThreadedListParser : public listtest::FakeListParser
{
public:
    explicit ThreadedListParser(PageThread &page) : m_threads(std::make_shared<CParserDataThreads>(page.Poster())) {}
    ~ThreadedListParser() override { m_threads->Close(); }
    int CreateAsyncDataThread(DataThreadProcedure procedure, CBase *loader) override
    {
        return m_threads->Start(procedure, loader);
    }

private:
    std::shared_ptr<CParserDataThreads> m_threads;
};

// Where the last reference to an object went.
struct DestroyedOn
{
    void Note()
    {
        std::lock_guard lock(mutex);
        thread = std::this_thread::get_id();
        changed.notify_all();
    }
    bool Noted()
    {
        std::lock_guard lock(mutex);
        return thread.has_value();
    }
    std::optional<std::thread::id> Wait()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kHangBound, [this] { return thread.has_value(); });
        return thread;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::thread::id> thread;
};

class WatchedSelect : public CSqlSelect
{
public:
    WatchedSelect(CBase *owner, DestroyedOn &destroyedOn) : CSqlSelect(owner), m_destroyedOn(destroyedOn) {}
    ~WatchedSelect() override { m_destroyedOn.Note(); }

private:
    DestroyedOn &m_destroyedOn;
};

CSqlSelect *g_loading = nullptr;
int g_loadedRecords = -1;

TEST(RecordSetLoaderThreadTest, TheListsQueryIsLetGoOnThePagesThreadAfterALoadOnADataThread)
{
    httptest::ServerPageServer server([](const testsupport::HttpRequest &, CExtendDataSection *) {
        auto reply = MakeRef<CExtendDataSection>();
        reply->SetID(DataItem::RootSection);
        reply->AddInt4Item(DataItem::returnValue, 0);
        return httptest::ServerPageServer::Answer{reply, httptest::RecordStream({{"BOOKID", 'N'}}, {{"1"}, {"2"}})};
    });
    SetProcessSystemURL(server.Host());
    PageThread page;
    ThreadedListParser parser(page);
    listtest::FakeListControl control;
    control.SetParser(&parser);
    DestroyedOn destroyedOn;
    g_loadedRecords = -1;
    {
        auto select = MakeRef<WatchedSelect>(&control, destroyedOn);
        g_loading = select.Get();
        ASSERT_EQ(select->Load(
                      [](CBase *, CRecordSetLoader *loader) {
                          g_loadedRecords = loader->GetResult() == 0 ? g_loading->GetRecordCount() : -2;
                      },
                      true),
                  0);
        // The list lets go of its query while the load runs: the loader holds the last reference.
    }
    // Every call the data thread posts runs here, until the query is gone.
    ASSERT_TRUE(page.RunOne());
    while (!destroyedOn.Noted() && page.RunOne())
    {
    }
    EXPECT_EQ(g_loadedRecords, 2);
    const std::optional<std::thread::id> thread = destroyedOn.Wait();
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(*thread, std::this_thread::get_id());
    SetProcessSystemURL("");
}
} // namespace
