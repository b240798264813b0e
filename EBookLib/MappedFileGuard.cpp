/*
 * Handles SIGBUS for reads of watched file mappings by laying zero pages over the part that can no
 * longer be read. Watch installs the handler on first use and publishes a range in a fixed table;
 * OnBusError searches that table and sets the cut flag, which WasCut reports. The table is made of
 * atomics and never allocates, because the handler may interrupt a thread at any point and can
 * take no lock.
 */
#include "EBookLib/MappedFileGuard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace
{

// A watch's range is published by its begin, set last; 0 means free and kTaken being filled in.
struct Watched
{
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

// Marks a slot claimed by Watch but not yet filled; the handler skips values up to this one.
constexpr uintptr_t kTaken = 1;
constexpr int kWatches = 256;

Watched g_watched[kWatches];
struct sigaction g_previous
{
};
uintptr_t g_pageSize = 4096;

// Hands on a bus error that no watch covers, in the form the earlier handler was installed with:
// three arguments with SA_SIGINFO, otherwise one.
void PassOn(int signal, siginfo_t *info, void *context)
{
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr)
    {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != nullptr)
    {
        g_previous.sa_handler(signal);
        return;
    }
    // The faulting read runs again and ends the process, as it would have without the guard.
    struct sigaction plain
    {
    };
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
}

void OnBusError(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Watched &watched : g_watched)
    {
        const uintptr_t begin = watched.begin.load(std::memory_order_acquire);
        if (begin <= kTaken || address < begin)
            continue;
        const uintptr_t end = watched.end.load(std::memory_order_relaxed);
        if (address >= end)
            continue;
        // Only system calls here: the page read and every later one of the mapping become zeros.
        const uintptr_t page = address / g_pageSize * g_pageSize;
        // MAP_FIXED replaces the file's pages in place, so the interrupted read finds zeros when
        // it runs again. With 4096-byte pages, a fault at 0x5123 replaces everything from 0x5000
        // to the watch's end.
        void *zeros = ::mmap(reinterpret_cast<void *>(page), static_cast<size_t>(end - page), PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        watched.cut.store(true, std::memory_order_release);
        return;
    }
    PassOn(signal, info, context);
}

bool GuardInPlace()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction guard
        {
        };
        guard.sa_sigaction = OnBusError;
        guard.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&guard.sa_mask);
        ::sigaction(SIGBUS, &guard, &g_previous);
    });
    // Asked at each call, since other code may have installed its own handler after the first.
    struct sigaction current
    {
    };
    return ::sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
           current.sa_sigaction == OnBusError;
}

} // namespace

namespace mappedfileguard
{

int Watch(const void *begin, size_t size)
{
    if (begin == nullptr || size == 0 || !GuardInPlace())
        return -1;
    const auto first = reinterpret_cast<uintptr_t>(begin);
    // The mapping reaches to the end of its last page.
    const uintptr_t end = (first + size + g_pageSize - 1) / g_pageSize * g_pageSize;
    // With 4096-byte pages, 5000 bytes at 0x10000 give an end of 0x12000.
    for (int k = 0; k < kWatches; ++k)
    {
        Watched &watched = g_watched[k];
        uintptr_t free = 0;
        // Only a slot holding 0 can be claimed, so two threads never fill the same one.
        if (!watched.begin.compare_exchange_strong(free, kTaken, std::memory_order_acq_rel))
            continue;
        watched.end.store(end, std::memory_order_relaxed);
        watched.cut.store(false, std::memory_order_relaxed);
        // The release store comes last: a handler that sees this begin also sees the end and the
        // cleared flag.
        watched.begin.store(first, std::memory_order_release);
        return k;
    }
    return -1;
}

void Unwatch(int watch)
{
    if (watch < 0 || watch >= kWatches)
        return;
    Watched &watched = g_watched[watch];
    watched.end.store(0, std::memory_order_relaxed);
    // The cut flag stays set until the slot is watched again.
    watched.begin.store(0, std::memory_order_release);
}

bool WasCut(int watch)
{
    return watch >= 0 && watch < kWatches && g_watched[watch].cut.load(std::memory_order_acquire);
}

} // namespace mappedfileguard
