// The data threads of a page when their lock is not had in time: the caller is refused, a close still
// closes, a finished job is not delivered, and the table can then go away with its threads unjoined.

#include "BaseLib/ClientProgram/ParserDataThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
};

class GatedJob : public CAsyncJob
{
public:
    explicit GatedJob(std::shared_ptr<JobSignals> shared) : m_signals(std::move(shared)) {}
    ~GatedJob() override { m_signals->SetReleased(); }
    void Complete() override {}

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
        m_threads = std::make_shared<LockableThreads>(
            [delivered = m_delivered](std::function<void()>) { ++*delivered; }, kShortLockWait);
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

    std::shared_ptr<std::atomic<int>> m_delivered = std::make_shared<std::atomic<int>>(0);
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
    EXPECT_EQ(*m_delivered, 0);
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
    EXPECT_EQ(*m_delivered, 0);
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
