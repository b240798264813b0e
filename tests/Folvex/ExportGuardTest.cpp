// The guard's templates on their own: this program does not link the library, so it records the log
// lines itself.
#include "Folvex/ExportGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Texts in the order they were recorded; the fixture empties the list before each test, so a test
// compares its own lines only.
std::vector<std::string> g_lines;
}

void folvex::LogExport(const char *format, ...)
{
    // The format is kept unexpanded and the variable arguments are dropped, so an expectation has
    // to name the raw format text.
    g_lines.emplace_back(format);
}

void folvex::LogExportException(const std::exception *error) noexcept
{
    // A null error stands for a thrown value that is no std::exception: `throw 42` below is
    // recorded as "unknown".
    g_lines.emplace_back(error != nullptr ? error->what() : "unknown");
}

namespace
{

using folvex::RunExport;
using folvex::WithLiveObject;

class ExportGuardTest : public testing::Test
{
protected:
    void SetUp() override { g_lines.clear(); }
};

TEST_F(ExportGuardTest, AnyExceptionBecomesTheFailureResultWithOneLine)
{
    // A body that returns normally passes its own 1 through, not the failure value 7, and adds no
    // line to the list compared at the end.
    EXPECT_EQ(RunExport(7, [] { return 1; }), 1);
    EXPECT_EQ(RunExport(-2, []() -> int { throw std::runtime_error("broken"); }), -2);
    EXPECT_EQ(RunExport<char *>(nullptr, []() -> char * { throw std::bad_alloc(); }), nullptr);
    EXPECT_EQ(RunExport(-1, []() -> int { throw 42; }), -1);
    // A void export has no failure value to compare, so the flag proves that the body ran up to
    // its throw.
    bool ran = false;
    RunExport([&ran] {
        ran = true;
        throw std::logic_error("void export");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"broken", "std::bad_alloc", "unknown", "void export"}));
}

TEST_F(ExportGuardTest, OnlyLiveHandlesReachTheirObject)
{
    platform::LiveHandles<int> numbers;
    platform::LiveHandles<std::string> texts;
    void *five = numbers.Add(std::make_unique<int>(5));
    void *text = texts.Add(std::make_unique<std::string>("x"));
    auto twice = [](int &value) { return value * 2; };
    EXPECT_EQ(WithLiveObject(numbers, five, -1, twice), 10);
    EXPECT_EQ(WithLiveObject(numbers, text, -1, twice), -1); // a handle of another table
    EXPECT_EQ(WithLiveObject(numbers, nullptr, -1, twice), -1);
    numbers.Take(five);
    EXPECT_EQ(WithLiveObject(numbers, five, -1, twice), -1); // freed
    EXPECT_EQ(WithLiveObject(texts, text, std::string(), [](std::string &value) { return value + "y"; }), "xy");
}

TEST_F(ExportGuardTest, AnObjectStaysAliveWhileItsBodyRunsEvenWhenItsHandleIsFreed)
{
    platform::LiveHandles<std::string> texts;
    void *handle = texts.Add(std::make_unique<std::string>("kept"));
    // The handle leaves the table before the string is read, so the guard itself must keep the
    // object alive until the body has returned.
    const std::string seen = WithLiveObject(texts, handle, std::string(), [&](std::string &value) {
        texts.Take(handle);
        return value;
    });
    EXPECT_EQ(seen, "kept");
}

TEST_F(ExportGuardTest, CallsOnOneObjectWaitForEachOtherAndOthersRunAlongside)
{
    platform::LiveHandles<int> numbers;
    void *shared = numbers.Add(std::make_unique<int>(0));
    void *other = numbers.Add(std::make_unique<int>(0));

    // Unlocked read-modify-write of the shared object: any overlap of two bodies loses increments
    // (and shows as a data race under the thread sanitizer).
    std::vector<std::thread> threads;
    // Four threads of 2000 increments each must add up to exactly 8000.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                WithLiveObject(numbers, shared, 0, [](int &value) {
                    const int seen = value;
                    // Yielding between the read and the write widens the gap in which an unguarded
                    // second body would overwrite this increment.
                    std::this_thread::yield();
                    value = seen + 1;
                    return 0;
                });
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(WithLiveObject(numbers, shared, -1, [](int &value) { return value; }), 8000);

    // While one thread is inside a body on one object, another thread's body on a different object runs.
    std::mutex mutex;
    std::condition_variable changed;
    bool otherRan = false;
    bool sawOther = false;
    std::thread inside([&] {
        WithLiveObject(numbers, shared, 0, [&](int &) {
            std::unique_lock<std::mutex> lock(mutex);
            // Waiting releases only this mutex, not the hold on the shared object. If one lock
            // covered the whole table, the other body could not start until the 30 seconds were
            // over, and the wait would return false. The predicate also covers a notification sent
            // before the wait begins.
            sawOther = changed.wait_for(lock, std::chrono::seconds(30), [&] { return otherRan; });
            return 0;
        });
    });
    std::thread beside([&] {
        WithLiveObject(numbers, other, 0, [&](int &) {
            std::lock_guard<std::mutex> lock(mutex);
            otherRan = true;
            changed.notify_all();
            return 0;
        });
    });
    inside.join();
    beside.join();
    EXPECT_TRUE(sawOther);
}

} // namespace
