/*
 * Keeps one process-wide factory pointer in an atomic, so callers need no lock.
 */
#include "BaseLib/Core/ServerPageCaller.h"

#include <atomic>

namespace
{
std::atomic<ServerPageCallerFactory> g_factory{nullptr};
}

void SetServerPageCallerFactory(ServerPageCallerFactory factory)
{
    g_factory.store(factory);
}

ServerPageCallerFactory GetServerPageCallerFactory()
{
    return g_factory.load();
}
