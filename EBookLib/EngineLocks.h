#pragma once

// The locks an engine context shares with its clones. The engine takes its allocation lock around every
// allocation and every reference count change, millions of times per document, each time only for a
// few instructions: that lock spins briefly before it gives the processor away, which costs a fraction
// of a sleeping lock when no other thread holds it. The other locks guard longer work (font rendering,
// the glyph cache) and sleep.

#include <mupdf/fitz.h>

#include <atomic>
#include <mutex>

class EngineLocks
{
public:
    EngineLocks();
    EngineLocks(const EngineLocks &) = delete;
    EngineLocks &operator=(const EngineLocks &) = delete;

    // The lock functions for fz_new_context; valid while this object lives.
    const fz_locks_context *Engine() const { return &m_engine; }

private:
    class ShortLock
    {
    public:
        void lock();
        void unlock() { m_held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> m_held{false};
    };

    static void Lock(void *user, int lock);
    static void Unlock(void *user, int lock);

    ShortLock m_allocation;
    std::mutex m_others[FZ_LOCK_MAX];
    fz_locks_context m_engine{};
};
