// Asynchronous method calls of program flows: the flow waits suspended while the call is queued; a data
// thread of the owner's parser only hands the job back, and the call itself runs on the host window's
// thread, where the targets live (alerts, scripts, links and controls touch the page), before the outputs
// are delivered and the flow goes on.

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

    // On the data thread: nothing of the call's target is touched there.
    static void Run(CBase *job)
    {
        auto *own = dynamic_cast<CMethodCallJob *>(job);
        if (own == nullptr)
            return;
        std::lock_guard lock(own->m_ownersLock);
        if (own->m_parser)
            own->m_parser->OnAsyncThreadFinished(own);
    }

    // The page closed first: its objects are let go of here, on its thread, never on the data thread.
    void ReleaseOwners() override
    {
        RefPtr<CParser> parser;
        {
            std::lock_guard lock(m_ownersLock);
            parser = std::move(m_parser);
        }
        m_target.Reset();
        m_executor.Reset();
        m_callParameters.Reset();
        m_flowParameters.Reset();
        m_localVariables.Reset();
    }

    // On the host window's thread.
    void Complete() override
    {
        if (!m_target || !m_executor)
            return;
        std::int32_t answer = Failure;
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
        m_executor->OnMethodCallDone(answer, text, m_target.Get(), m_callParameters.Get());
    }

private:
    RefPtr<CBase> m_target;
    std::string m_method;
    RefPtr<CProgramFlow> m_executor;
    RefPtr<CExtendData> m_callParameters;
    RefPtr<CParser> m_parser;
    CBase *m_context;
    RefPtr<CExtendData> m_flowParameters;
    RefPtr<CExtendData> m_localVariables;
    std::mutex m_ownersLock;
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
