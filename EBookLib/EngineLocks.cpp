/*
 * Gives the engine lock callbacks that find their EngineLocks object through the user pointer and
 * send the allocation lock to a spinning lock, the others to mutexes.
 */
#include "EBookLib/EngineLocks.h"

#include <thread>

void EngineLocks::ShortLock::lock()
{
    for (int attempt = 0; m_held.exchange(true, std::memory_order_acquire); ++attempt)
    {
        // Waiting on a plain load avoids the repeated writes of exchange; after about 100 pauses
        // the thread yields instead.
        while (m_held.load(std::memory_order_relaxed))
        {
            if (attempt < 100)
            {
                __builtin_ia32_pause();
                ++attempt;
            }
            else
                std::this_thread::yield();
        }
    }
}

EngineLocks::EngineLocks()
{
    m_engine.user = this;
    m_engine.lock = Lock;
    m_engine.unlock = Unlock;
}

void EngineLocks::Lock(void *user, int lock)
{
    auto *locks = static_cast<EngineLocks *>(user);
    if (lock == FZ_LOCK_ALLOC)
        locks->m_allocation.lock();
    else
        locks->m_others[lock].lock();
}

void EngineLocks::Unlock(void *user, int lock)
{
    auto *locks = static_cast<EngineLocks *>(user);
    if (lock == FZ_LOCK_ALLOC)
        locks->m_allocation.unlock();
    else
        locks->m_others[lock].unlock();
}
