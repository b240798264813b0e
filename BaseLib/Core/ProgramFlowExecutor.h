#pragma once

// The program-flow executor is the form side's: it walks a flow's statements and hands them to the
// owner's statement handlers. The core runs flows through the executor the form side registers here.

#include "BaseLib/Core/Base.h"

#include <cstdint>

class CExtendData;

class CProgramFlowExecutor : public CBase
{
public:
    // 0 on success, -1 on failure and 11 when an exception ended the run, with the error text set.
    virtual std::int32_t Execute() = 0;
};

// A new executor (one reference for the caller) for owner, caller, flow section, call parameters, local
// variables and the running flow it runs under.
using ProgramFlowExecutorFactory = CProgramFlowExecutor *(*)(CBase *owner, CBase *caller, CExtendData *flow,
                                                             CExtendData *flowParameters, CExtendData *localVariables,
                                                             CBase *runningFlow);

// Registered once at start-up, before flows run; null removes it.
void SetProgramFlowExecutorFactory(ProgramFlowExecutorFactory factory);
ProgramFlowExecutorFactory GetProgramFlowExecutorFactory();
