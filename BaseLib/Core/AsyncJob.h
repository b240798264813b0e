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
};
