#pragma once

// The selection rules of the control structures inside expressions (condition, multi-branch, switch),
// shared by the evaluators that produce a text and those that produce a section of items.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>

class CExtendData;

class CExpressionControl
{
public:
    CExpressionControl(CBase &owner, CBase *runningFlow, CExtendData *flowParameters, CExtendData *localVariables);

    // The part of the structure whose value expression (its child 23030) gives the structure's value, or
    // null when no part is taken. Structural problems set the owner's error text; a failed condition or a
    // failed switch expression sets the status.
    RefPtr<CExtendData> Choose(CExtendData *structure, std::int32_t &status);

private:
    // 1 true (also without a condition), 0 false, -1 failed.
    int Holds(CExtendData *holder);
    RefPtr<CExtendData> ChooseBranch(CExtendData *structure, std::int32_t &status);
    RefPtr<CExtendData> ChooseCase(CExtendData *structure, std::int32_t &status);

    CBase &m_owner;
    CBase *m_runningFlow;
    CExtendData *m_flowParameters;
    CExtendData *m_localVariables;
};
