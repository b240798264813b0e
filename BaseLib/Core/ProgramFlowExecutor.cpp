/*
 * Holds the one registered executor factory in an atomic, null until set, so readers need no lock.
 */
#include "BaseLib/Core/ProgramFlowExecutor.h"

#include <atomic>

namespace
{
std::atomic<ProgramFlowExecutorFactory> g_factory{nullptr};
}

void SetProgramFlowExecutorFactory(ProgramFlowExecutorFactory factory)
{
    g_factory.store(factory);
}

ProgramFlowExecutorFactory GetProgramFlowExecutorFactory()
{
    return g_factory.load();
}
