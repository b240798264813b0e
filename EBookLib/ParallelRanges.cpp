#include "EBookLib/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

// Loading and laying out a large book waits on memory more than on the processor: more threads keep
// more of those waits under way at once. The user waits for the book meanwhile, and only for some
// milliseconds.
constexpr size_t kMostParts = 8;

std::atomic<int> mostPartsSet{0};

} // namespace

int ParallelParts(size_t items, size_t itemsPerPart)
{
    const size_t wanted = itemsPerPart == 0 ? 1 : items / itemsPerPart;
    // Asked once: the count is read from a system file each time.
    static const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    size_t most = std::min<size_t>(processors, kMostParts);
    if (const int set = mostPartsSet.load(std::memory_order_relaxed); set > 0)
        most = static_cast<size_t>(set);
    return static_cast<int>(std::clamp<size_t>(wanted, 1, most));
}

void SetMostParallelParts(int most)
{
    mostPartsSet.store(std::max(most, 0), std::memory_order_relaxed);
}

void RunParts(int parts, const std::function<void(int part)> &work)
{
    std::vector<std::exception_ptr> failures(static_cast<size_t>(std::max(parts, 1)));
    const auto run = [&](int part) {
        try
        {
            work(part);
        }
        catch (...)
        {
            failures[static_cast<size_t>(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> leftOver;
    threads.reserve(static_cast<size_t>(std::max(parts, 1)));
    leftOver.reserve(static_cast<size_t>(std::max(parts, 1)));
    for (int part = 1; part < parts; ++part)
    {
        try
        {
            threads.emplace_back(run, part);
        }
        catch (const std::system_error &)
        {
            leftOver.push_back(part);
        }
    }
    run(0);
    for (const int part : leftOver)
        run(part);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
