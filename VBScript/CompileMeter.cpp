/*
 * Applies the static charge, release and step calls to the meter current on this thread, so
 * compiling code need not pass one along. A new meter takes over from the one before it and its
 * destructor puts that one back, so meters must end in reverse order of their start.
 */
#include "VBScript/CompileMeter.h"

#include "VBScript/Errors.h"
#include "VBScript/Value.h"

namespace vbs
{

namespace
{
thread_local CompileMeter *currentMeter = nullptr;
// A look at the clock costs about as much as a few tokens: once in so many steps is enough.
constexpr unsigned kStepsPerClockCheck = 256;
} // namespace

CompileMeter::CompileMeter(MemoryBudget *budget, std::chrono::steady_clock::time_point deadline)
    : m_budget(budget), m_deadline(deadline), m_outer(currentMeter)
{
    currentMeter = this;
}

CompileMeter::~CompileMeter()
{
    if (m_budget)
        m_budget->Release(m_charged);
    currentMeter = m_outer;
}

void CompileMeter::Charge(std::size_t bytes)
{
    CompileMeter *meter = currentMeter;
    if (!meter)
        return;
    meter->Tick();
    if (!meter->m_budget)
        return;
    // The budget is asked first: if it throws, m_charged does not include the refused bytes and
    // the destructor gives back only what was granted.
    meter->m_budget->Charge(bytes);
    meter->m_charged += bytes;
}

void CompileMeter::Release(std::size_t bytes)
{
    CompileMeter *meter = currentMeter;
    if (!meter)
        return;
    bytes = std::min(bytes, meter->m_charged);
    if (meter->m_budget)
        meter->m_budget->Release(bytes);
    meter->m_charged -= bytes;
}

void CompileMeter::Step()
{
    if (currentMeter)
        currentMeter->Tick();
}

void CompileMeter::Tick()
{
    if (++m_steps % kStepsPerClockCheck == 0 && std::chrono::steady_clock::now() > m_deadline)
        throw ScriptError(err::TimeLimit);
}

} // namespace vbs
