#pragma once

// CProgramFlow runs one program-flow record (a ProgramFlowSection) item by item: declarations,
// assignments, method calls on local object variables (also asynchronous ones), the control structures,
// result flows and error actions. What depends on the owning object goes to the owner's statement handlers;
// expressions and conditions are evaluated by the context object.
//
// Results: 0 done, -1 failed (message in the error text), 11 failed and shown to the user, 10 and 2 end
// the flow at a statement's request, 20 suspended by an asynchronous call; other values are a statement's
// own result.

#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/ProgramFlowExecutor.h"
#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <memory>
#include <string>

class CExtendData;

namespace flowform
{
class Cache;
struct Condition;
struct Flow;
struct Item;
struct Value;
} // namespace flowform

namespace flow
{
constexpr std::int32_t kFailed = -1;
constexpr std::int32_t kShownFailure = 11;
constexpr std::int32_t kEnd = 10;
constexpr std::int32_t kCancelled = 2;
constexpr std::int32_t kSuspended = 20;

constexpr std::int32_t kStateRunning = 21;
constexpr std::int32_t kStateSuspended = 20;
constexpr std::int32_t kStateNew = 30;
} // namespace flow

class CProgramFlow : public CProgramFlowExecutor
{
public:
    CProgramFlow(CBase *owner, CBase *context, CExtendData *flow, CExtendData *callParameters,
                 CExtendData *localVariables, CProgramFlow *parent);
    ~CProgramFlow() override;

    // The factory the framework runs its flows through.
    static CProgramFlowExecutor *Create(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *flowParameters,
                                        CExtendData *localVariables, CBase *runningFlow);

    std::int32_t Execute() override;

    void SetSuspendedChild(CProgramFlow *child);
    // The result flow for the current item, or null; flag 1 when it was chosen by the result code. One
    // reference for the caller.
    CExtendData *FindResultFlow(std::int32_t result, std::int32_t &flag);

    // Item calculation of the executor's own expressions (the error action) goes to the context object.
    std::int32_t CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem, std::string &text,
                                    std::int32_t &valueType, CExtendData *flowParameters,
                                    CExtendData *localVariables) override;

    // The end of an asynchronous method call, on the host window's thread: its result and, on failure, the
    // called object's message.
    void OnMethodCallDone(std::int32_t result, const std::string &errorText, CBase *target,
                          CExtendData *callParameters);

    std::int32_t GetState() const { return m_state; }
    std::int32_t GetPosition() const { return m_position; }
    CBase *GetOwner() const { return m_owner; }
    CBase *GetContext() const { return m_context; }
    CExtendData *GetFlow() const { return m_flow.Get(); }
    CExtendData *GetCallParameters() const { return m_callParameters.Get(); }
    CExtendData *GetLocalVariables() const { return m_localVariables.Get(); }

protected:
    // The run of CProgramFlow itself, which the nested kinds call on themselves.
    std::int32_t RunItems();
    void SetFlow(CExtendData *flow);
    void Restart(int position = 0)
    {
        m_position = position;
        m_state = flow::kStateNew;
    }
    // The resolved forms shared with the executors nested under this one.
    const std::shared_ptr<flowform::Cache> &GetCache() const { return m_cache; }
    // Message into the executor's and the owner's error text; the running result becomes -1.
    void ReportError(std::int32_t &result, const std::string &message);
    // A nested executor's result: 20 keeps it as the suspended child; -1 and 11 take its message.
    void TakeNestedResult(CProgramFlow *nested, std::int32_t result);
    // Runs a body (of an If, For or ForEach) under this executor as the owner's RunProgramFlowWithParameters
    // would; with the framework's own executor registered, the executor of one body is kept for the next.
    std::int32_t RunNestedBody(CExtendData *body);

private:
    std::int32_t RunStatement(const flowform::Item &statement, std::int32_t &result, bool &endAtOnce);
    // The statements other than assignments, with the cells written back around them. These and the two
    // below stay out of line, so that an assignment reaches its own code in a few instructions.
    [[gnu::noinline]] std::int32_t RunOwnStatement(const flowform::Item &statement, std::int32_t &result);
    [[gnu::noinline]] void ShowStatementProgress(const std::string &text);
    [[gnu::noinline]] std::int32_t ReportUntypedStatement(std::int32_t &result);
    std::int32_t RunStructure(const flowform::Item &structure, std::int32_t &result, bool &endAtOnce);
    // The after-item steps; true when the run ends. The common case, an item that did its work where no
    // result sections exist, is decided in a few reads.
    bool AfterItem(const flowform::Item &item, bool itemHasResults, std::int32_t &result)
    {
        if (result == 0 && !itemHasResults && m_flowResults == ResultsAbsent &&
            (m_parent == nullptr || m_parentResults == ParentResultsAbsent))
            return false;
        return AfterItemSteps(item, result);
    }
    bool AfterItemSteps(const flowform::Item &item, std::int32_t &result);
    // The scope section of this run's declarations, added on the first one.
    CExtendData *Scope();
    void EndRun();

    // Statement kinds (ProgramFlowStatements.cpp).
    void Declare(CExtendData *statement, std::int32_t &result);
    void Assign(const flowform::Item &statement, std::int32_t &result);
    // Whether the owner stores to local variables as CBase does, so the executor may do it through the
    // statement's slot; asked once.
    bool AssignsLocalVariablesPlainly()
    {
        return m_plainAssignments == PlainYes || (m_plainAssignments == PlainUnknown && AskPlainAssignments());
    }
    bool AskPlainAssignments();
    // The value is moved into the variable's cell.
    std::int32_t AssignLocalVariable(const flowform::Item &statement, flowform::Value &value);
    // The local variable a plain assignment stores to, as the statement at that position of the flow names
    // it; null when it names none, names a member or the variable is missing.
    CExtendData *AssignTarget(const flowform::Item &statement, CExtendData *flow, int position);
    // The cell of that variable, marked as assigned; null as above.
    flowform::Value *AssignedCell(const flowform::Item &statement, CExtendData *flow, int position);
    // Runs the body's leading plain assignments here, as an executor of the body would run them while none
    // of them fails or needs anything but local variables and constants: the position its executor goes on
    // from (the body's item count when nothing is left).
    std::size_t RunPlainLead(const flowform::Flow &body, CBase *context);
    void RunGeneralStatement(CExtendData *statement, std::int32_t &result);
    void CallLocalMethod(CExtendData *statement, bool asynchronous, std::int32_t &result);
    void RunControlStatement(CExtendData *statement, std::int32_t &result);

    // Control structures (ProgramFlowStructures.cpp).
    void RunIf(const flowform::Item &structure, std::int32_t &result);
    void RunBranch(CExtendData *structure, std::int32_t &result);
    void RunWhile(const flowform::Item &structure, std::int32_t &result);
    void RunFor(CExtendData *structure, std::int32_t &result);
    void RunForEach(CExtendData *structure, std::int32_t &result);

    // Asynchronous method call (ProgramFlowAsync.cpp): 20, or -1 when no data thread could be started.
    std::int32_t StartMethodCall(CBase *target, const std::string &method, CExtendData *callParameters,
                                 std::int32_t &result);

    void RunResultFlow(std::int32_t &result);
    // Whether the current item, the flow or an executor this one runs under has result sections at all.
    bool ResultFlowsPossible();
    // The same, remembered for the position while no extend data changed shape.
    bool ResultFlowsPossibleHere()
    {
        if (m_resultsHerePosition == m_position && m_resultsHereShape == ExtendDataShapeStamp())
            return m_resultsHere;
        return AskResultFlowsPossibleHere();
    }
    bool AskResultFlowsPossibleHere();
    // Whether a result flow may be found after the item ran.
    bool ResultFlowsPossible(const flowform::Item &item);
    // A finished nested executor that nobody else holds, emptied for the next body; false when it has to go.
    bool ParkForReuse();
    void Reuse(CExtendData *flow, CExtendData *callParameters, CExtendData *localVariables);
    bool FlowHasResults();
    void ApplyErrorAction(CExtendData *item, bool isStatement, std::int32_t &result, bool &ends);
    void ShowError();

    std::shared_ptr<flowform::Cache> m_cache;
    // The flow's resolved form while it runs.
    std::shared_ptr<const flowform::Flow> m_resolved;
    // The shape stamp when the running record's item count was last compared with its resolved form.
    std::uint64_t m_shapeSeen = 0;
    RefPtr<CExtendData> m_scope;
    std::int32_t m_asyncResult = -1;
    std::int32_t m_state = flow::kStateNew;
    std::int32_t m_position = 0;
    RefPtr<CProgramFlow> m_suspendedChild;
    CProgramFlow *m_parent;
    RefPtr<CExtendData> m_flow;
    RefPtr<CExtendData> m_callParameters;
    RefPtr<CExtendData> m_localVariables;
    CBase *m_owner;
    CBase *m_context;
    // A resumed asynchronous call that failed: the run goes on from the after-item steps of that statement.
    bool m_resumeWithFailure = false;
    enum : char
    {
        ResultsUnknown,
        ResultsAbsent,
        ResultsPresent
    } m_flowResults = ResultsUnknown;
    // The executor kept for the next nested body, and whether the executors above have result flows
    // (asked again after extend data changed shape or the executor was reused: the executors above do not
    // move while this one runs, and a While runs its passes under the same item).
    RefPtr<CProgramFlow> m_spareNested;
    // The resolved form of the last nested body, and the shape stamp it was resolved under.
    std::shared_ptr<const flowform::Flow> m_bodyForm;
    std::uint64_t m_bodyShape = 0;
    // ResultFlowsPossibleHere's answer, the position and shape stamp it holds for (a position of -1: none).
    bool m_resultsHere = false;
    int m_resultsHerePosition = -1;
    std::uint64_t m_resultsHereShape = 0;
    enum : char
    {
        ParentResultsUnknown,
        ParentResultsAbsent,
        ParentResultsPossible
    } m_parentResults = ParentResultsUnknown;
    enum : char
    {
        PlainUnknown,
        PlainNo,
        PlainYes
    } m_plainAssignments = PlainUnknown;
};

// A While loop: the body runs as this executor's flow while the condition holds.
class CWhileFlow : public CProgramFlow
{
public:
    CWhileFlow(CBase *owner, CBase *context, std::shared_ptr<const flowform::Condition> condition, CExtendData *body,
               CExtendData *callParameters, CExtendData *localVariables, CProgramFlow *parent);
    ~CWhileFlow() override;
    std::int32_t Execute() override;

private:
    std::shared_ptr<const flowform::Condition> m_condition;
};

// A multi-branch structure: the first branch whose condition holds, chosen once, runs as this executor's flow.
class CBranchFlow : public CProgramFlow
{
public:
    CBranchFlow(CBase *owner, CBase *context, CExtendData *structure, CExtendData *callParameters,
                CExtendData *localVariables, CProgramFlow *parent);
    ~CBranchFlow() override;
    std::int32_t Execute() override;

private:
    RefPtr<CExtendData> m_structure;
};
