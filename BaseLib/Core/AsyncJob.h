#pragma once

// A piece of work a data thread of a page finishes on the page's own thread: the thread hands the job to
// its parser (CParser::OnAsyncThreadFinished), which brings it to the host window's thread, where Complete
// runs.

#include "BaseLib/Core/Base.h"

class CAsyncJob : public CBase
{
public:
    // On the host window's thread, after the data thread's work.
    virtual void Complete() = 0;
    // From the host window's thread while the job may still run: cuts its network transfer, if it has one.
    virtual void AbortTransfer() {}
    // On the host window's thread when the page closes before the job came back: lets go of the page's
    // objects (requester, parser, flows), so that none of them is destroyed on the data thread.
    virtual void ReleaseOwners() {}
};
