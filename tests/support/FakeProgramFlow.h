/*
 * Runs a flow statement by statement and records what reaches the parsers and the owner.
 * SmallProgramFlow walks the flow's children, evaluates expressions through the caller and passes
 * assignments and calls to the owner with the statement's index as position. FlowOwner answers by
 * that position from a script, while FlowParser writes the calls it receives into a list supplied
 * by the test. For asynchronous work, FlowHostParser runs a job on its own thread and posts the
 * completion to HostLoop, where it runs on the thread inside RunUntil.
 */
#pragma once

// Stand-ins for the form side of program flows: a window parser with controls, user functions and a
// model, a sub-window control, and a small executor that runs assignment (2) and call (40) statements the
// way the form side's executor hands them to the owner, stopping at the first failure.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/PlainDataItems.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "BaseLib/Core/SubWindowTarget.h"

#include "BaseLib/Core/AsyncJob.h"
#include "BaseLib/Core/LocalVariables.h"
#include "BaseLib/Core/Throw.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport
{

// The statement items the parser layer registers at start-up.
inline void RegisterStatementItems()
{
    CExtendDataDictionarySection *type = RegisterControlDataType("FlowStatement", 65001, 65010, 85300, 85301);
    AddItem(type, 65001, "methodName", BaseType::String);
    AddItem(type, 65002, "methodID", BaseType::Int4);
    AddItem(type, 65003, "methodPosition", BaseType::Char);
    AddItem(type, 65004, "methodRUID", BaseType::String);
    AddSectionItem(type, 85300, "ModelTempletSection");
}

// One call as a FlowParser received it. Either method is filled and operation is -1, for a call by
// name, or method is empty and operation holds the number of a system operation.
struct MethodCall
{
    std::string parser;
    std::string method;
    int operation = -1;
    std::vector<std::string> parameterTexts;
};

// Several parsers can share one call list, which keeps the order of calls across them; the parser
// field tells whose call it was. The list belongs to the test and must outlive the parsers.
class FlowParser : public CParser
{
public:
    explicit FlowParser(std::string name, std::vector<MethodCall> *calls) : m_calls(calls) { m_name = std::move(name); }

    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }
    CExtendData *GetCtrlFormat() override { return m_format.Get(); }
    bool IsParserType(int type) override { return type == kWindowParserType; }
    std::string GetDesktopID() override { return "DESK-1"; }
    // Ignores case and returns the first match in the order the controls were added. The pointer
    // comes back without an added reference.
    CBase *FindControl(const std::string &name, int) override
    {
        for (auto &[controlName, control] : m_controls)
            if (EqualsNoCase(controlName, name))
                return control;
        return nullptr;
    }
    // Functions added by the test win; any other id goes to the base class. The caller's text
    // argument is not touched on either path, as m_unused takes whatever the base writes there.
    std::int32_t GetCachedFormat(const std::string &ruid, std::string &, RefPtr<CExtendData> &holder) override
    {
        auto found = m_functions.find(ruid);
        if (found == m_functions.end())
            return CParser::GetCachedFormat(ruid, m_unused, holder);
        holder = found->second;
        return 0;
    }
    // The name must match exactly, and an unknown one clears ruid, so a value left from an earlier
    // lookup cannot pass for a hit.
    void GetUserFunctionRUID(const std::string &, const std::string &, const std::string &name,
                             std::string &ruid) override
    {
        auto found = m_modelFunctions.find(name);
        ruid = found == m_modelFunctions.end() ? std::string() : found->second;
    }
    // Records before it acts, so a call that fails or throws is in the list too. "Throw" raises a
    // plain int, which a handler for std::exception does not catch; "Fail" returns Failure with an
    // error text; other names succeed.
    std::int32_t InvokeMethod(CBase *, const std::string &method, CExtendData *parameters, CExtendData *, CExtendData *,
                              std::int32_t, CBase *) override
    {
        Record(method, -1, parameters);
        if (method == "Throw")
            throw 42;
        if (method == "Fail")
        {
            SetErrorMessage("数据库连接断开");
            return Failure;
        }
        return Success;
    }
    std::int32_t ExecSystemOperation(CBase *, std::int32_t operation, CExtendData *parameters, CExtendData *,
                                     CExtendData *, CExtendData *) override
    {
        Record(std::string(), operation, parameters);
        return Success;
    }

    void AddControl(const std::string &name, CBase *control) { m_controls.emplace_back(name, control); }
    void AddFunction(const std::string &ruid, CExtendData *flow) { m_functions[ruid] = KeepRef(flow); }
    void AddModelFunction(const std::string &name, const std::string &ruid) { m_modelFunctions[name] = ruid; }
    void SetFormat(CExtendData *format) { m_format = KeepRef(format); }

private:
    // Reads parameters from index 0 until GetCallParameter gives null, keeping their texts in
    // order. Operation 7 with the values "a" and "b" is stored as an empty method, 7 and {"a",
    // "b"}. The texts are copies, so later changes to the parameters do not alter the record.
    void Record(const std::string &method, int operation, CExtendData *parameters)
    {
        MethodCall call{m_name, method, operation, {}};
        for (int index = 0; CExtendData *parameter = GetCallParameter(index, parameters); ++index)
            call.parameterTexts.push_back(parameter->GetString(callparam::kFieldValue));
        m_calls->push_back(call);
    }

    std::vector<MethodCall> *m_calls;
    CDesktopInfo m_desktop;
    RefPtr<CExtendData> m_format;
    // Plain pointers: the test keeps the controls alive. The flows in m_functions are held by
    // reference instead.
    std::vector<std::pair<std::string, CBase *>> m_controls;
    std::map<std::string, RefPtr<CExtendData>> m_functions;
    std::map<std::string, std::string> m_modelFunctions;
    std::string m_unused;
};

// A sub-window control showing a page with its own parser.
class FakeSubWindow : public CBase, public ISubWindowTarget
{
public:
    // Does not take a reference to the page, which must outlive this control.
    explicit FakeSubWindow(CParser *page) : m_page(page) {}
    CParser *GetSubParser() override { return m_page; }
    std::int32_t Navigate(const std::string &, CExtendData *) override { return -1; }
    std::int32_t AttachStartingParser(CParser *) override { return -1; }

private:
    CParser *m_page;
};

// Runs assignment statements (a FieldProperty with the target kind in fieldType and an expression, or a
// ParameterSection whose value goes out as an output parameter) and call statements; stops at -1.
class SmallProgramFlow : public CProgramFlowExecutor
{
public:
    // Without a caller the owner takes that role, so expressions always have an object to be
    // evaluated on.
    SmallProgramFlow(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *parameters, CExtendData *locals)
        : m_owner(owner), m_caller(caller != nullptr ? caller : owner), m_flow(KeepRef(flow)),
          m_parameters(KeepRef(parameters)), m_locals(KeepRef(locals))
    {
    }

    static CProgramFlowExecutor *Create(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *parameters,
                                        CExtendData *locals, CBase *)
    {
        return new SmallProgramFlow(owner, caller, flow, parameters, locals);
    }

    // Statement types other than 2 and 40 are passed over as successes but still use up an index:
    // children of types 2, 9 and 40 reach the owner as positions 0 and 2.
    std::int32_t Execute() override
    {
        for (int index = 0; index < m_flow->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> statement = AdoptRef(m_flow->GetChildAt(index));
            int type = 0;
            statement->GetInt(5350, type, 0);
            std::int32_t result = 0;
            if (type == 2)
                result = Assign(index, statement.Get());
            else if (type == 40)
                result = m_owner->ExecuteStatement(m_caller, index, m_flow.Get(), m_parameters.Get(), m_locals.Get(), 0,
                                                   this);
            if (result == Failure)
            {
                // The error text sits on the owner, whichever statement kind failed, since Assign
                // puts its own text there too. It is carried over to the executor so that whoever
                // ran the flow can read it here.
                m_owner->TakeErrorMessage(m_errorText);
                SetErrorMessage(m_errorText);
                return Failure;
            }
        }
        return Success;
    }

private:
    // The presence of a ParameterSection child decides the form: with it the value goes out as an
    // output parameter, without it the text goes to ExecuteAssignment along with the target's
    // kind.
    std::int32_t Assign(int index, CExtendData *statement)
    {
        if (const RefPtr<CExtendData> definition = AdoptRef(statement->FindChild(callparam::kParameterSection)))
        {
            // The value is written into a clone, so the definition inside the flow stays as it was
            // and the flow can be run again.
            const RefPtr<CExtendData> output = AdoptRef(definition->Clone());
            std::string text;
            std::int32_t type = 7;
            m_caller->EvaluateExpression(AdoptRef(output->FindChild(23030)).Get(), this, text, type, m_parameters.Get(),
                                         m_locals.Get());
            output->SetString(callparam::kFieldValue, text);
            // SetOutputParameters is handed a section of outputs, so even this single parameter is
            // wrapped in one with the matching id.
            RefPtr<CExtendData> outputs = AdoptRef<CExtendData>(new CExtendDataSection());
            outputs->SetID(callparam::kOutputSection);
            outputs->AddChild(output.Get());
            return m_owner->SetOutputParameters(outputs.Get(), m_parameters.Get(), m_locals.Get());
        }
        // A statement without a target section, or one without item 3011, leaves kind at 0 and is
        // still passed on to the owner.
        const RefPtr<CExtendData> target = AdoptRef(statement->FindChild(23009));
        char kind = 0;
        if (target)
            target->GetChar(3011, kind, 0);
        std::string text;
        std::int32_t type = 7;
        if (m_caller->EvaluateExpression(AdoptRef(statement->FindChild(23030)).Get(), this, text, type,
                                         m_parameters.Get(), m_locals.Get()) == Failure)
        {
            // Sets a general text on the owner, which Execute then reports as the reason the flow
            // stopped.
            m_owner->SetErrorMessage("赋值表达式错误");
            return Failure;
        }
        return m_owner->ExecuteAssignment(m_caller, kind, text, index, m_flow.Get(), m_parameters.Get(),
                                          m_locals.Get());
    }

    // Owner and caller are plain pointers and must outlive the executor. The flow, parameters and
    // locals are held by reference, so they last for the whole run.
    CBase *m_owner;
    CBase *m_caller;
    RefPtr<CExtendData> m_flow;
    RefPtr<CExtendData> m_parameters;
    RefPtr<CExtendData> m_locals;
    std::string m_errorText;
};

// The message loop of a host window: work posted from data threads runs on the thread that pumps it.
class HostLoop
{
public:
    void Post(std::function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        // Notifies after the lock is released, so the woken thread does not run straight into a
        // mutex still held here.
        m_ready.notify_one();
    }
    // Runs posted work, waiting for more, until done() holds.
    void RunUntil(const std::function<bool()> &done)
    {
        // The condition is tested on the pumping thread, before each piece of work and not during
        // the wait. It therefore has to hold already or become true through posted work; a change
        // made elsewhere without a Post does not end the wait.
        while (!done())
        {
            std::function<void()> work;
            {
                // The lock covers only the removal from the queue. Work runs without it and may
                // call Post itself, which would otherwise block on the mutex held by its own
                // thread.
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty(); });
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
};

// A page's parser for flows: data threads whose jobs complete through the host loop, and alerts recorded.
class FlowHostParser : public CParser
{
public:
    // Without a loop there is nowhere to complete a job, so CreateAsyncDataThread then refuses
    // with -1 and starts no thread.
    explicit FlowHostParser(HostLoop *loop = nullptr) : m_loop(loop) {}
    // Destroying a std::thread that is still joinable ends the program, so the threads are joined
    // before the members go.
    ~FlowHostParser() override { JoinThreads(); }

    CDesktopInfo *GetDesktopInfo() override { return &m_desktop; }
    CProgressInfo *GetProgressInfo() override { return progress; }
    int CreateAsyncDataThread(DataThreadProcedure procedure, CBase *job) override
    {
        if (m_loop == nullptr)
            return -1;
        // This reference belongs to the new thread and is taken before it starts. Taken inside the
        // thread, it could come too late, after the caller had already released the job.
        job->AddRef();
        m_threads.emplace_back([procedure, job] {
            procedure(job);
            job->Release();
        });
        return 0;
    }
    void OnAsyncThreadFinished(CAsyncJob *job) override
    {
        onDataThread.push_back(std::this_thread::get_id());
        // The posted function carries its own reference, because the thread may release the job
        // before the loop gets round to Complete.
        RefPtr<CAsyncJob> held = KeepRef(job);
        m_loop->Post([held] { held->Complete(); });
    }
    // The text is recorded whether or not there is a window; hasWindow only decides between the
    // answers 0 and -1.
    int Alert(const std::string &text) override
    {
        alerts.push_back(text);
        return hasWindow ? 0 : -1;
    }
    // Clearing the list makes a second call do nothing, so a test may join early and the
    // destructor can still call this.
    void JoinThreads()
    {
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    std::vector<std::string> alerts;
    std::vector<std::thread::id> onDataThread;
    bool hasWindow = true;
    CProgressInfo *progress = nullptr;

private:
    HostLoop *m_loop;
    CDesktopInfo m_desktop;
    std::vector<std::thread> m_threads;
};

// The owner and context of flows under test. Data items (FieldProperty sections) are literals in their
// fieldName (3010), or with parameterType 'H' the text of the local variable of that name; "!fail" fails.
// The statement handlers record every call and answer the result scripted for the statement's position.
class FlowOwner : public CBase, public CPlainDataItems
{
public:
    // What CalcExpressionItem answers without a failure: the literal, or the local variable it names.
    Description DescribeDataItem(char sourceKind, CExtendData *dataItem) override
    {
        // For "!fail", or with plainItems off, kind keeps its default while the text is filled in
        // all the same. The flow then has to call CalcExpressionItem, which is where "!fail"
        // raises its error.
        Description description;
        description.text = dataItem->GetString(3010);
        if (description.text != "!fail" && plainItems)
            description.kind = sourceKind == 'H' ? Description::LocalVariable : Description::Constant;
        return description;
    }
    // Recorded assignments go through ExecuteAssignment.
    bool AssignsLocalVariablesPlainly() override { return !record; }

    // One recorded call. Only "assign" entries carry a kind and a text; the statement hooks leave
    // them at 0 and empty.
    struct HookCall
    {
        std::string hook;
        int position;
        char kind;
        std::string text;
    };

    // Fails by throwing a CThrow rather than by returning Failure. A local variable that does not
    // exist is no failure: it yields an empty text and Success.
    std::int32_t CalcExpressionItem(char sourceKind, CBase *, CExtendData *dataItem, std::string &text, std::int32_t &,
                                    CExtendData *, CExtendData *localVariables) override
    {
        const std::string literal = dataItem->GetString(3010);
        if (literal == "!fail")
            throw CThrow(-1, "数据项计算失败");
        if (sourceKind == 'H')
        {
            CExtendData *variable = FindLocalVariable(localVariables, literal);
            text = variable != nullptr ? variable->GetString(callparam::kFieldValue) : std::string();
            return Success;
        }
        text = literal;
        return Success;
    }
    // The recorded assignment is still carried out by the base class, and its result is returned.
    // The scripted answers play no part here, even if one is set for the same position.
    std::int32_t ExecuteAssignment(CBase *caller, char kind, const std::string &text, std::int32_t position,
                                   CExtendData *flow, CExtendData *parameters, CExtendData *locals) override
    {
        if (record)
            calls.push_back({"assign", position, kind, text});
        return CBase::ExecuteAssignment(caller, kind, text, position, flow, parameters, locals);
    }
    std::int32_t ExecutePageMethodStatement(CBase *, std::int32_t position, CExtendData *, CExtendData *,
                                            CExtendData *) override
    {
        return Answer("method", position);
    }
    std::int32_t ExecuteStatement(CBase *, std::int32_t position, CExtendData *, CExtendData *, CExtendData *,
                                  std::int32_t, CBase *) override
    {
        return Answer("statement", position);
    }
    std::int32_t ExecuteControlMethodStatement(CBase *, std::int32_t position, CExtendData *, CExtendData *,
                                               CExtendData *, std::int32_t, CBase *) override
    {
        return Answer("control", position);
    }
    std::int32_t ExecuteControlOperationStatement(CBase *, std::int32_t position, CExtendData *, CExtendData *,
                                                  CExtendData *) override
    {
        return Answer("operation", position);
    }

    // Scripted answers by statement position; a -1 comes with "失败@<position>" as the error text.
    std::map<int, std::int32_t> answers;
    std::vector<HookCall> calls;
    // Turned off, ExecuteAssignment leaves no entry and AssignsLocalVariablesPlainly answers true,
    // so flows may set local variables without going through this owner.
    bool record = true;
    // Whether flows may read data items as DescribeDataItem says instead of calling CalcExpressionItem.
    bool plainItems = true;

private:
    // With answers[3] set to -1, the statement at position 3 returns -1 with the text "失败@3",
    // while position 4, having no entry, returns 0. The call is recorded before the lookup, so
    // failing statements appear in calls as well.
    std::int32_t Answer(const char *hook, int position)
    {
        calls.push_back({hook, position, 0, std::string()});
        auto found = answers.find(position);
        const std::int32_t answer = found == answers.end() ? 0 : found->second;
        if (answer == Failure)
            SetErrorMessage("失败@" + std::to_string(position));
        return answer;
    }
};

} // namespace testsupport
