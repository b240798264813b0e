// Running program flows from an object: user functions found through the page's parser, a model's
// functions by name, and flows handed to the form side's executor.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"

// Looks the function's flow up through the parser by its RUID and runs it with RunProgramFlow.
std::int32_t CBase::CallUserFunction(CBase *caller, const std::string &functionRUID, CExtendData *parameters,
                                     CBase *runningFlow)
{
    CParser *parser = GetParser();
    if (parser == nullptr)
    {
        SetErrorMessage("对象没有表单解析器，不能执行自定义函数");
        return Failure;
    }
    std::string text;
    RefPtr<CExtendData> format;
    const std::int32_t answer = parser->GetCachedFormat(functionRUID, text, format);
    if (answer != 0)
    {
        // The parser holds the reason for the failure, so its message is moved to this object,
        // unless the object is itself the parser and has it already.
        if (parser != this)
            parser->TakeErrorMessage(m_errorMessage);
        return answer;
    }
    // A function without a flow has nothing to run and counts as success.
    if (!format)
        return Success;
    return RunProgramFlow(caller, format.Get(), parameters, runningFlow);
}

// Turns the function name into a RUID and goes on through CallUserFunction, with this object as
// the caller.
std::int32_t CBase::CallModelFunction(const std::string &templateFormatID, const std::string &formatID,
                                      const std::string &functionName, CExtendData *parameters, CBase *runningFlow)
{
    CParser *parser = GetParser();
    if (parser == nullptr)
    {
        SetErrorMessage("对象没有表单解析器，不能执行自定义函数");
        return Failure;
    }
    std::string ruid;
    parser->GetUserFunctionRUID(templateFormatID, formatID, functionName, ruid);
    // The lookup's own result is not used; an RUID that is still empty means the function was not
    // found.
    if (ruid.empty())
    {
        SetErrorMessage("不存在要执行的自定义函数");
        return Failure;
    }
    return CallUserFunction(this, ruid, parameters, runningFlow);
}

// Supplies a fresh local variable section for the run; a missing or empty flow succeeds before an
// executor is needed.
std::int32_t CBase::RunProgramFlow(CBase *caller, CExtendData *flow, CExtendData *parameters, CBase *runningFlow)
{
    if (flow == nullptr || flow->GetChildCount() == 0)
        return Success;
    RefPtr<CExtendData> localVariables = NewExtendDataSection(callparam::kParameterSection);
    return RunProgramFlowWithParameters(caller, flow, parameters, localVariables.Get(), runningFlow);
}

std::int32_t CBase::RunProgramFlowWithParameters(CBase *caller, CExtendData *flow, CExtendData *parameters,
                                                 CExtendData *localVariables, CBase *runningFlow)
{
    // The executor comes from a registered factory, so no flow can run until one has been set.
    const ProgramFlowExecutorFactory factory = GetProgramFlowExecutorFactory();
    if (factory == nullptr)
    {
        SetErrorMessage("没有可以执行程序流程的执行器");
        return Failure;
    }
    const RefPtr<CProgramFlowExecutor> executor =
        AdoptRef(factory(this, caller, flow, parameters, localVariables, runningFlow));
    if (!executor)
    {
        SetErrorMessage("没有可以执行程序流程的执行器");
        return Failure;
    }
    // The flow works with the caller's parser when there is a caller, otherwise with this object's
    // own. It is set before Execute so that the flow has it from its first step.
    CBase *context = caller != nullptr ? caller : this;
    executor->SetParser(context->GetParser());
    const std::int32_t answer = executor->Execute();
    // Only these two answers bring the executor's message over; with any other, this object's
    // message stays as it was.
    if (answer == 11 || answer == Failure)
        executor->TakeErrorMessage(m_errorMessage);
    return answer;
}

CProgressInfo *CBase::GetParserProgressInfo()
{
    CParser *parser = GetParser();
    // Gives null when the object has no parser, so callers must test the result.
    return parser != nullptr ? parser->GetProgressInfo() : nullptr;
}
