#pragma once

// Data threads of pages, and the way back: a job runs on a thread of its own and is handed to the host
// window's thread by a queued call. The window is named by its handle and looked up only on its own
// thread, so a job that finishes after its window has gone is dropped there, never delivered.

#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>

class CAsyncJob;

namespace asyncjobs
{
// Runs procedure(job) on a new thread; the job is held by a reference until the procedure returns.
// 0, or -1 when no thread can be started. Threads still running at the end of the process are waited for.
int Start(CParser::DataThreadProcedure procedure, CBase *job);

// From any thread: the job (one reference added here) reaches the window with that handle on the GUI
// thread, where the window completes it; with no such window it is released unfinished.
void HandBack(std::int32_t windowHandle, CAsyncJob *job);

// Drops the reference on the GUI thread, so that a job's last release (and what it holds) happens there.
void ReleaseOnGuiThread(RefPtr<CBase> object);

// What the host window registers so that HandBack finds it.
class CJobReceiver
{
public:
    virtual ~CJobReceiver() = default;
    virtual void OnAsyncJobDone(CAsyncJob *job) = 0;
};
} // namespace asyncjobs
