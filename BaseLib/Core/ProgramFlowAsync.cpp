// Asynchronous method calls of program flows: the call runs on a data thread of the owner's parser while
// the flow waits suspended; its end is brought back to the host window's thread, where the outputs are
// delivered and the flow goes on.

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ProgramFlow.h"
#include "BaseLib/Core/Throw.h"

#include <mutex>
#include <string>

namespace
{

// Everything the data thread uses is fixed before the thread starts; only the answer crosses back, under
// the job's lock.
class CMethodCallJob : public CAsyncJob
{
public:
    CMethodCallJob(CBase *target, CProgramFlow *executor, const std::string &method, CExtendData *callParameters,
                   CParser *parser)
        : m_target(KeepRef(target)), m_method(method), m_executor(KeepRef(executor)),
          m_callParameters(KeepRef(callParameters)), m_parser(KeepRef(parser)), m_context(executor->GetContext()),
          m_flowParameters(KeepRef(executor->GetCallParameters())),
          m_localVariables(KeepRef(executor->GetLocalVariables()))
    {
    }

    static void Run(CBase *job)
    {
        if (auto *own = dynamic_cast<CMethodCallJob *>(job))
            own->RunCall();
    }

    void Complete() override
    {
        std::int32_t answer = -1;
        std::string text;
        {
            std::lock_guard lock(m_lock);
            answer = m_answer;
            text = m_answerText;
        }
        m_executor->OnMethodCallDone(answer, text, m_target.Get(), m_callParameters.Get());
    }

private:
    void RunCall()
    {
        std::int32_t answer = -1;
        std::string text;
        try
        {
            answer = m_target->InvokeMethod(m_context, m_method, m_callParameters.Get(), m_flowParameters.Get(),
                                            m_localVariables.Get(), 1, m_executor.Get());
            if (answer == Failure)
                m_target->TakeErrorMessage(text);
        }
        catch (const CThrow &failure)
        {
            answer = Failure;
            text = failure.GetErrorText();
        }
        catch (...)
        {
            answer = Failure;
        }
        if (answer == Failure && text.empty())
            text = FormatText("异步调用方法（%s）时出错", m_method.c_str());
        {
            std::lock_guard lock(m_lock);
            m_answer = answer;
            m_answerText = text;
        }
        m_parser->OnAsyncThreadFinished(this);
    }

    RefPtr<CBase> m_target;
    std::string m_method;
    RefPtr<CProgramFlow> m_executor;
    RefPtr<CExtendData> m_callParameters;
    RefPtr<CParser> m_parser;
    CBase *m_context;
    RefPtr<CExtendData> m_flowParameters;
    RefPtr<CExtendData> m_localVariables;
    std::mutex m_lock;
    std::int32_t m_answer = -1;
    std::string m_answerText;
};

} // namespace

std::int32_t CProgramFlow::StartMethodCall(CBase *target, const std::string &method, CExtendData *callParameters,
                                           std::int32_t &result)
{
    CParser *parser = m_owner->GetParser();
    if (parser == nullptr)
    {
        ReportError(result, "创建异步数据线程错误");
        return result;
    }
    const RefPtr<CMethodCallJob> job = MakeRef<CMethodCallJob>(target, this, method, callParameters, parser);
    if (parser->CreateAsyncDataThread(&CMethodCallJob::Run, job.Get()) != 0)
    {
        ReportError(result, "创建异步数据线程错误");
        return result;
    }
    result = flow::kSuspended;
    return result;
}

void CProgramFlow::OnMethodCallDone(std::int32_t result, const std::string &errorText, CBase *target,
                                    CExtendData *callParameters)
{
    const RefPtr<CProgramFlow> self = KeepRef(this);
    if (m_state != flow::kStateSuspended)
        return;
    m_asyncResult = result;
    // The executors that ran this one may be gone by now; result flows are looked up here only.
    m_parent = nullptr;
    if (result == Failure)
    {
        SetErrorMessage(errorText);
        if (m_owner != nullptr)
            m_owner->SetErrorMessage(errorText);
        m_resumeWithFailure = true;
    }
    else if (callParameters != nullptr)
    {
        if (const RefPtr<CExtendData> outputs = AdoptRef(callParameters->FindChild(callparam::kOutputSection)))
            target->SetOutputParameters(outputs.Get(), m_callParameters.Get(), m_localVariables.Get());
    }
    Execute();
}
