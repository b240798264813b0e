// CBase's handlers of the call and assignment statements of program flows, and the user-function
// and output-parameter slots they use. Until the statement interpreter is in place they refuse the
// statement with a message, so a flow that reaches one stops with a reason instead of doing nothing.
#include "BaseLib/Core/Base.h"

namespace
{
const char *const kStatementNotSupported = "此对象不支持该程序流程语句";
}

std::int32_t CBase::CallUserFunction(CBase *, const std::string &, CExtendData *, CBase *)
{
    SetErrorMessage(kStatementNotSupported);
    return Failure;
}

std::int32_t CBase::SetOutputParameter(char, CExtendData *, CExtendData *, CExtendData *)
{
    SetErrorMessage(kStatementNotSupported);
    return Failure;
}

std::int32_t CBase::ExecuteAssignment(CBase *, char, const std::string &, std::int32_t, CExtendData *, CExtendData *,
                                      CExtendData *)
{
    SetErrorMessage(kStatementNotSupported);
    return Failure;
}

std::int32_t CBase::ExecuteStatement(CBase *, std::int32_t, CExtendData *, CExtendData *, CExtendData *, std::int32_t,
                                     CBase *)
{
    SetErrorMessage(kStatementNotSupported);
    return Failure;
}
