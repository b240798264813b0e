// The statement loop of a program flow, its result flows and error actions.

#include "BaseLib/Core/ProgramFlow.h"

#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ProgramFlowCompiled.h"
#include "BaseLib/Core/ProgramFlowItems.h"
#include "BaseLib/Core/ProgressInfo.h"
#include "Platform/Prompter.h"

#include <string>

using namespace flowitem;

// A nested executor shares its parent's cache, so a form resolved by one serves the other; a
// top-level executor makes its own. The records are held by reference, while parent, owner and
// context are bare pointers that have to stay valid as long as the executor uses them.
CProgramFlow::CProgramFlow(CBase *owner, CBase *context, CExtendData *flow, CExtendData *callParameters,
                           CExtendData *localVariables, CProgramFlow *parent)
    : m_cache(parent != nullptr ? parent->m_cache : std::make_shared<flowform::Cache>()), m_parent(parent),
      m_flow(KeepRef(flow)), m_callParameters(KeepRef(callParameters)), m_localVariables(KeepRef(localVariables)),
      m_owner(owner), m_context(context)
{
}

CProgramFlow::~CProgramFlow() = default;

// A null caller makes the owner the context too. The cast gives null when the running flow is null
// or no CProgramFlow; the new executor then has no parent and starts with a cache of its own.
CProgramFlowExecutor *CProgramFlow::Create(CBase *owner, CBase *caller, CExtendData *flow, CExtendData *flowParameters,
                                           CExtendData *localVariables, CBase *runningFlow)
{
    return new CProgramFlow(owner, caller != nullptr ? caller : owner, flow, flowParameters, localVariables,
                            dynamic_cast<CProgramFlow *>(runningFlow));
}

std::int32_t CProgramFlow::Execute()
{
    return RunItems();
}

void CProgramFlow::SetSuspendedChild(CProgramFlow *child)
{
    // The reference keeps the child alive until RunItems resumes it, ahead of this executor's own
    // items.
    m_suspendedChild = KeepRef(child);
}

void CProgramFlow::SetFlow(CExtendData *flow)
{
    m_flow = KeepRef(flow);
    // The answers about result sections belong to the old flow. m_resolved may stay, because its
    // section is compared with m_flow before it is used.
    m_flowResults = ResultsUnknown;
    // The shape stamp alone would not show the exchange: the new flow can stand at the same
    // position under the same stamp.
    m_resultsHerePosition = -1;
}

bool CProgramFlow::FlowHasResults()
{
    // Looked up once per executor: every item of a run asks.
    if (m_flowResults == ResultsUnknown && m_resolved && m_resolved->section.Get() == m_flow.Get())
        m_flowResults = m_resolved->hasResults ? ResultsPresent : ResultsAbsent;
    if (m_flowResults == ResultsUnknown)
    {
        // Without a matching resolved form the record itself is searched, so m_flow must not be
        // null here.
        const RefPtr<CExtendData> found = AdoptRef(m_flow->FindChild(flowitem::kResultSection));
        m_flowResults = found ? ResultsPresent : ResultsAbsent;
    }
    return m_flowResults == ResultsPresent;
}

std::int32_t CProgramFlow::CalcExpressionItem(char sourceKind, CBase *runningFlow, CExtendData *dataItem,
                                              std::string &text, std::int32_t &valueType, CExtendData *flowParameters,
                                              CExtendData *localVariables)
{
    if (m_context == nullptr)
        return CBase::CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                         localVariables);
    return m_context->CalcExpressionItem(sourceKind, runningFlow, dataItem, text, valueType, flowParameters,
                                         localVariables);
}

void CProgramFlow::ReportError(std::int32_t &result, const std::string &message)
{
    // Both texts are needed: AfterItemSteps takes the message from the owner, while result flows
    // and the error action read the executor's own.
    SetErrorMessage(message);
    if (m_owner != nullptr)
        m_owner->SetErrorMessage(message);
    result = flow::kFailed;
}

void CProgramFlow::TakeNestedResult(CProgramFlow *nested, std::int32_t result)
{
    if (result == flow::kSuspended)
        SetSuspendedChild(nested);
    if (result == flow::kFailed || result == flow::kShownFailure)
    {
        std::string text;
        nested->TakeErrorMessage(text);
        if (m_owner != nullptr)
            m_owner->SetErrorMessage(text);
        SetErrorMessage(text);
    }
}

std::int32_t CProgramFlow::RunItems()
{
    const flowform::VariableCells::Run run(m_cache->Cells());
    std::int32_t result = 0;
    if (m_suspendedChild)
    {
        // A child that suspends again leaves this run's state and position as they were. Any other
        // answer becomes the running result that the remaining items start with.
        const std::int32_t childResult = m_suspendedChild->Execute();
        if (childResult == flow::kSuspended)
            return flow::kSuspended;
        result = childResult;
    }
    if (!m_flow)
        return result;

    if (m_callParameters)
    {
        CParser *parser = GetParser();
        if (CProgressInfo *progress = parser != nullptr ? parser->GetProgressInfo() : nullptr)
        {
            const std::string comment = m_callParameters->GetString(kComment);
            if (!comment.empty())
                progress->SetMessage(comment);
        }
    }

    bool resumeWithFailure = false;
    // A new run gets a section for local variables if the caller gave none. A resumed run steps
    // past the statement that suspended it, for example from position 3 to 4, unless that call
    // failed: then the position stays, so that the after-item steps of this statement meet the
    // failure.
    if (m_state == flow::kStateNew)
    {
        if (!m_localVariables)
            m_localVariables = NewExtendDataSection(callparam::kParameterSection);
        m_scope = nullptr;
    }
    else if (m_state == flow::kStateSuspended)
    {
        if (m_resumeWithFailure)
            resumeWithFailure = true;
        else
            ++m_position;
        m_resumeWithFailure = false;
    }
    m_state = flow::kStateRunning;

    // The resolved form of the last run still holds while no extend data changed shape.
    const std::uint64_t shape = ExtendDataShapeStamp();
    // The change may have given an executor above result sections or taken them away, so its
    // answer is asked for again.
    if (shape != m_shapeSeen)
        m_parentResults = ParentResultsUnknown;
    if (!m_resolved || m_resolved->section.Get() != m_flow.Get() || shape != m_shapeSeen)
    {
        m_shapeSeen = shape;
        m_resolved = m_cache->Resolve(m_flow.Get());
    }
    // Only this loop replaces m_resolved, so the form it points to lives while an item of it runs.
    const flowform::Flow *resolved = m_resolved.get();
    for (;;)
    {
        // A statement may have added to or taken from the record that runs; it cannot have while no extend
        // data changed shape.
        const std::uint64_t stamp = ExtendDataShapeStamp();
        if (stamp != m_shapeSeen)
            m_parentResults = ParentResultsUnknown;
        // The comma stores the new stamp before the counts are compared. A change elsewhere
        // therefore costs one comparison, and the flow is resolved again only when its own number
        // of children differs.
        if (stamp != m_shapeSeen && (m_shapeSeen = stamp, m_flow->GetChildCount() != resolved->childCount))
        {
            m_resolved = m_cache->Resolve(m_flow.Get());
            resolved = m_resolved.get();
        }
        if (m_position >= static_cast<int>(resolved->items.size()))
            break;
        const flowform::Item &item = resolved->items[static_cast<std::size_t>(m_position)];
        bool endAtOnce = false;
        // The call was already made before the suspension; it is not repeated, only its failure is
        // entered and handled below.
        if (resumeWithFailure)
        {
            result = flow::kFailed;
            resumeWithFailure = false;
        }
        else if (item.kind == flowform::Item::Statement)
        {
            RunStatement(item, result, endAtOnce);
        }
        else if (item.kind == flowform::Item::Structure)
        {
            RunStructure(item, result, endAtOnce);
        }
        // A missing type ends the run with -1 here, past the result flows and the error action
        // that AfterItem would apply.
        if (endAtOnce)
            break;
        // The position stays on the item when the run ends here; a resume after a suspension
        // relies on that to find the next one. Otherwise result is carried into the next item.
        if (AfterItem(item, item.hasResults, result))
            break;
        ++m_position;
    }
    // Only a run that declared variables has a scope to end.
    if (m_scope)
        EndRun();
    return result;
}

CExtendData *CProgramFlow::Scope()
{
    // The declarations of one run share this section, so EndRun can drop them together by removing
    // one child.
    if (!m_scope)
        m_scope = KeepRef<CExtendData>(m_localVariables->AddSection(callparam::kParameterSection));
    return m_scope.Get();
}

void CProgramFlow::EndRun()
{
    // The items after a suspension still need the variables declared before it, so the scope stays
    // until the resumed run ends.
    if (m_state == flow::kStateSuspended)
        return;
    if (m_scope && m_localVariables)
        m_localVariables->RemoveChild(m_scope.Get());
    m_scope = nullptr;
}

std::int32_t CProgramFlow::RunStatement(const flowform::Item &item, std::int32_t &result, bool &endAtOnce)
{
    if (!item.progressText.empty())
        ShowStatementProgress(item.progressText);
    if (!item.typed)
    {
        endAtOnce = true;
        return ReportUntypedStatement(result);
    }
    // Type 2 goes around RunOwnStatement and its guard, which keeps the way to an assignment
    // short.
    if (item.type == 2)
    {
        // Assignments decide for themselves what runs outside.
        Assign(item, result);
        return result;
    }
    return RunOwnStatement(item, result);
}

void CProgramFlow::ShowStatementProgress(const std::string &text)
{
    CParser *parser = GetParser();
    if (CProgressInfo *progress = parser != nullptr ? parser->GetProgressInfo() : nullptr)
    {
        progress->SetTotalSize(0);
        progress->SetDoneSize(0);
        progress->SetMessage(text);
        progress->SetTitle(text);
    }
}

std::int32_t CProgramFlow::ReportUntypedStatement(std::int32_t &result)
{
    // The number in the message is the position counted from zero, so the first statement is
    // reported as 0.
    ReportError(result, FormatText("程序流程的第 %d 个语句没有定义语句类型", m_position));
    return result;
}

std::int32_t CProgramFlow::RunOwnStatement(const flowform::Item &item, std::int32_t &result)
{
    CExtendData *statement = item.section.Get();
    // The guard lasts through the whole switch, because the handlers work on the variables outside
    // the cells.
    const flowform::VariableCells::OutsideCall outside(m_cache->Cells());
    switch (item.type)
    {
    case 1:
        Declare(statement, result);
        break;
    case 40:
        RunGeneralStatement(statement, result);
        break;
    case 60:
        // The owner gets the flow and the position instead of the statement, so m_position must
        // still name this item.
        result = m_owner->ExecutePageMethodStatement(m_context, m_position, m_flow.Get(), m_callParameters.Get(),
                                                     m_localVariables.Get());
        break;
    case 80:
        // The flag '1' alone asks for an asynchronous call; with another value the statement is
        // run as a synchronous one.
        CallLocalMethod(statement, item.asyncFlag == '1', result);
        break;
    case 100:
        result = m_owner->ExecuteControlOperationStatement(m_context, m_position, m_flow.Get(), m_callParameters.Get(),
                                                           m_localVariables.Get());
        break;
    case 110:
        RunControlStatement(statement, result);
        break;
    default:
        ReportError(result, FormatText("程序流程的第 %d 个语句使用了不认识的语句类型：%d", m_position, item.type));
        break;
    }
    return result;
}

std::int32_t CProgramFlow::RunStructure(const flowform::Item &item, std::int32_t &result, bool &endAtOnce)
{
    CExtendData *structure = item.section.Get();
    if (!item.typed)
    {
        ReportError(result, FormatText("程序流程的第 %d 个语句没有设置控制结构类型", m_position));
        endAtOnce = true;
        return result;
    }
    // Branch and ForEach are guarded as a whole. If, While and For are entered without the guard,
    // so where they need one they have to set it themselves.
    switch (item.type)
    {
    case 1:
        RunIf(item, result);
        break;
    // The braces end the guard's lifetime before the next label; a case may not jump past its
    // initialisation.
    case 2: {
        const flowform::VariableCells::OutsideCall outside(m_cache->Cells());
        RunBranch(structure, result);
        break;
    }
    case 11:
        RunWhile(item, result);
        break;
    case 12:
        RunFor(structure, result);
        break;
    case 13: {
        const flowform::VariableCells::OutsideCall outside(m_cache->Cells());
        RunForEach(structure, result);
        break;
    }
    default:
        ReportError(result, FormatText("程序流程的第 %d 个语句设置了错误的控制结构类型：%d", m_position, item.type));
        break;
    }
    return result;
}

// The order of the steps matters. A suspended item has no final result yet, so it leaves before
// any result flow. The result flow may replace the result, and the checks after it judge the new
// value: a -1 turned into 0 causes no error action and the run goes on.
bool CProgramFlow::AfterItemSteps(const flowform::Item &item, std::int32_t &result)
{
    const bool isStatement = item.kind == flowform::Item::Statement;
    const bool isStructure = item.kind == flowform::Item::Structure;
    if (result == flow::kSuspended)
    {
        m_state = flow::kStateSuspended;
        return true;
    }
    if ((result == flow::kFailed || result == flow::kShownFailure) && m_owner != nullptr)
    {
        // An item that set no result of its own meets the earlier failure with the message already taken.
        std::string text;
        m_owner->TakeErrorMessage(text);
        if (!text.empty())
            SetErrorMessage(text);
    }
    if (ResultFlowsPossible(item))
        RunResultFlow(result);
    // These three end the run as they are, without an error action. Other values, such as a
    // statement's own 5, let the run continue and stay in result as the next item starts.
    if (result == flow::kEnd || result == flow::kShownFailure || result == flow::kCancelled)
        return true;
    if (result == flow::kFailed && (isStatement || isStructure))
    {
        const flowform::VariableCells::OutsideCall outside(m_cache->Cells());
        bool ends = false;
        ApplyErrorAction(item.section.Get(), isStatement, result, ends);
        return ends;
    }
    return false;
}

namespace
{

// The first flow on the path ResultSection -> ResultSection -> ProgramFlowSection, with the inner section.
RefPtr<CExtendData> FindResultPath(CExtendData *holder, RefPtr<CExtendData> &inner)
{
    const int count = holder->GetChildCount();
    for (int index = 0; index < count; ++index)
    {
        // The child comes with a reference, which AdoptRef takes over so that it is dropped on
        // every continue and return.
        const RefPtr<CExtendData> outer = AdoptRef(holder->GetChildAt(index));
        if (!outer || outer->GetID() != kResultSection || !outer->IsSection())
            continue;
        const int innerCount = outer->GetChildCount();
        for (int innerIndex = 0; innerIndex < innerCount; ++innerIndex)
        {
            RefPtr<CExtendData> entry = AdoptRef(outer->GetChildAt(innerIndex));
            if (!entry || entry->GetID() != kResultSection || !entry->IsSection())
                continue;
            RefPtr<CExtendData> flow = AdoptRef(entry->FindChild(kProgramFlowSection));
            // Inner sections without a flow are passed over, so the first one in record order that
            // has a flow wins. inner is set only together with a returned flow.
            if (flow && flow->IsSection())
            {
                inner = std::move(entry);
                return flow;
            }
        }
    }
    return nullptr;
}

bool HasResultSection(CExtendData *holder)
{
    // Only the presence of such a child is tested, not that it leads to a flow, so true means no
    // more than that a search is worthwhile.
    const RefPtr<CExtendData> found = AdoptRef(holder->FindChild(kResultSection));
    return found.Get() != nullptr;
}

// A text that begins with a decimal integer (blanks and a sign allowed before it).
bool LeadingInteger(const std::string &text, std::int32_t &value)
{
    // What follows the digits is ignored: "  -12x" gives -12 and "+7" gives 7. For "abc" or a lone
    // "-" the answer is false and value is left untouched, so callers keep their default.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    long long number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    {
        number = number * 10 + (text[at++] - '0');
        // Clamping after each digit keeps number from overflowing however long the text is.
        // 2147483648 becomes 2147483647, and with a minus sign -2147483647.
        if (number > 0x7fffffffLL)
            number = 0x7fffffffLL;
    }
    value = static_cast<std::int32_t>(negative ? -number : number);
    return true;
}

} // namespace

// Searches from the inside out: the current item, then the flow itself, then the executors above.
// The first flow found is returned with a reference for the caller, which RunResultFlow adopts.
CExtendData *CProgramFlow::FindResultFlow(std::int32_t result, std::int32_t &flag)
{
    // The current item's result sections, as the resolved form knows them while the flow runs.
    RefPtr<CExtendData> item;
    if (m_resolved && m_resolved->section.Get() == m_flow.Get() &&
        m_position < static_cast<int>(m_resolved->items.size()))
    {
        const flowform::Item &current = m_resolved->items[static_cast<std::size_t>(m_position)];
        if (current.hasResults)
            item = current.section;
    }
    else if (m_flow && m_position < m_flow->GetChildCount())
    {
        // The record is asked when the resolved form belongs to another flow or the position lies
        // past its items. A child without result sections counts as no item.
        item = AdoptRef(m_flow->GetChildAt(m_position));
        if (item && !(item->IsSection() && HasResultSection(item.Get())))
            item = nullptr;
    }
    {
        if (item)
        {
            RefPtr<CExtendData> inner;
            RefPtr<CExtendData> found = FindResultPath(item.Get(), inner);
            if (found)
            {
                int code = 0;
                // An answer of -1 is treated as no result code: the flow then serves every result
                // and flag keeps its value. Otherwise the entries are chosen by their codes.
                if (inner->GetInt(kResultCode, code, 0) == -1)
                    return found.Detach();
                flag = 1;
                // A path was found, so the item has a result section and this lookup has something
                // to return.
                const RefPtr<CExtendData> first = AdoptRef(item->FindChild(kResultSection));
                const int count = first->GetChildCount();
                for (int index = 0; index < count; ++index)
                {
                    const RefPtr<CExtendData> entry = AdoptRef(first->GetChildAt(index));
                    if (!entry || entry->GetID() != kResultSection || !entry->IsSection())
                        continue;
                    // With entries for -1 and 5, a result of 5 skips the first and takes the
                    // second. When no code matches, the search goes on to the flow and the
                    // executors above.
                    if (entry->GetInt(kResultCode, code, 0) == -1 || code != result)
                        continue;
                    RefPtr<CExtendData> flow = AdoptRef(entry->FindChild(kProgramFlowSection));
                    if (flow)
                        return flow.Detach();
                    // A matching entry without a flow yields an empty one, not null. It stops the
                    // search here, and its run supplies the new result.
                    return NewExtendDataSection(kProgramFlowSection).Detach();
                }
            }
        }
    }
    if (m_flow && FlowHasResults())
    {
        RefPtr<CExtendData> inner;
        if (RefPtr<CExtendData> found = FindResultPath(m_flow.Get(), inner))
            return found.Detach();
    }
    if (m_parent == nullptr)
        return nullptr;
    // The answer is remembered, so a chain without result sections is not climbed again for each
    // item.
    if (m_parentResults == ParentResultsUnknown)
        m_parentResults = m_parent->ResultFlowsPossible() ? ParentResultsPossible : ParentResultsAbsent;
    if (m_parentResults == ParentResultsAbsent)
        return nullptr;
    // The parent searches at its own position, which is the structure holding this body while it
    // runs nested, so result sections there also serve the items inside.
    return m_parent->FindResultFlow(result, flag);
}

bool CProgramFlow::ResultFlowsPossible(const flowform::Item &item)
{
    // What FindResultFlow looks at, without the lookups when none of them has result sections.
    if (item.hasResults || FlowHasResults())
        return true;
    if (m_parent == nullptr)
        return false;
    // Shares the remembered answer with FindResultFlow; RunItems resets it when extend data
    // changes shape.
    if (m_parentResults == ParentResultsUnknown)
        m_parentResults = m_parent->ResultFlowsPossible() ? ParentResultsPossible : ParentResultsAbsent;
    return m_parentResults == ParentResultsPossible;
}

bool CProgramFlow::AskResultFlowsPossibleHere()
{
    m_resultsHere = ResultFlowsPossible();
    // Position and stamp are stored with the answer because either one changing makes it stale.
    m_resultsHerePosition = m_position;
    m_resultsHereShape = ExtendDataShapeStamp();
    return m_resultsHere;
}

bool CProgramFlow::ResultFlowsPossible()
{
    if (m_resolved && m_resolved->section.Get() == m_flow.Get())
    {
        if (m_position < static_cast<int>(m_resolved->items.size()) &&
            m_resolved->items[static_cast<std::size_t>(m_position)].hasResults)
            return true;
    }
    else if (m_flow && m_position < m_flow->GetChildCount())
    {
        const RefPtr<CExtendData> item = AdoptRef(m_flow->GetChildAt(m_position));
        if (item && item->IsSection() && HasResultSection(item.Get()))
            return true;
    }
    if (m_flow && FlowHasResults())
        return true;
    // Each executor above is asked at its own current item. Nothing is remembered on the way up;
    // the callers store the answer.
    return m_parent != nullptr && m_parent->ResultFlowsPossible();
}

void CProgramFlow::RunResultFlow(std::int32_t &result)
{
    std::int32_t flag = 0;
    // ResultFlowsPossible only says that sections exist, so the search may still come back empty;
    // result and message then stay as they are.
    const RefPtr<CExtendData> resultFlow = AdoptRef(FindResultFlow(result, flag));
    if (!resultFlow)
        return;
    const flowform::VariableCells::OutsideCall outside(m_cache->Cells());
    // The result and the message travel as text parameters, which the result flow can change and
    // which are read back afterwards.
    const RefPtr<CExtendData> parameters = NewExtendDataSection(callparam::kParameterSection);
    CExtendData *resultParameter = AddCallParameterText(parameters.Get(), "result", std::to_string(result));
    resultParameter->AddStringItem(kExternalName, "执行结果");
    CExtendData *messageParameter = AddCallParameterText(parameters.Get(), "errorMessage", GetErrorMessage());
    messageParameter->AddStringItem(kExternalName, "错误信息");
    const std::int32_t answer = m_owner->RunProgramFlowWithParameters(m_context, resultFlow.Get(), parameters.Get(),
                                                                      m_localVariables.Get(), nullptr);
    // A flow chosen by code replaces the result with its own answer. For other flows the answer is
    // ignored and the "result" parameter counts: "0" there clears a -1, while a text without a
    // leading number leaves the result alone.
    if (flag == 1)
    {
        result = answer;
        return;
    }
    std::int32_t value = 0;
    if (LeadingInteger(resultParameter->GetString(callparam::kFieldValue), value))
        result = value;
    SetErrorMessage(messageParameter->GetString(callparam::kFieldValue));
}

void CProgramFlow::ApplyErrorAction(CExtendData *item, bool isStatement, std::int32_t &result, bool &ends)
{
    // The default without an error section or a readable action. A failed statement is shown and
    // ends the run with 11; a failed structure ends it with -1 and leaves its message to the
    // caller.
    std::int32_t action = isStatement ? 10 : 0;
    if (const RefPtr<CExtendData> errorSection = AdoptRef(item->FindChild(kErrorSection)))
    {
        // The action and the replacement text are evaluated by the executor, without the flow's variables; the
        // message of a failed evaluation does not replace the flow's.
        const std::string message = GetErrorMessage();
        std::string text;
        std::int32_t valueType = 7;
        if (const RefPtr<CExtendData> operation = AdoptRef(errorSection->FindChild(kOperationSection)))
        {
            // If the evaluation fails or its text has no leading number, the default action stays.
            if (EvaluateExpression(operation.Get(), this, text, valueType, nullptr, nullptr) == 0)
                LeadingInteger(text, action);
        }
        std::string replacement = message;
        if (const RefPtr<CExtendData> expression = AdoptRef(errorSection->FindChild(kExpressionSection)))
        {
            text.clear();
            if (EvaluateExpression(expression.Get(), this, text, valueType, nullptr, nullptr) == 0)
                replacement = text;
        }
        // Set even when there is no replacement text, because evaluating the action may have
        // overwritten the message.
        SetErrorMessage(replacement);
    }
    // Actions 0 and 1 end the run with the failure still in result, for the caller to deal with.
    if (action == 0 || action == 1)
    {
        ends = true;
        return;
    }
    // An action other than 0, 1 and 10 changes nothing here: ends stays false and the run moves on
    // to the next item with result still -1.
    if (action == 10)
    {
        ShowError();
        // The 11 tells an executor above that the user has seen the message. Unless a result flow
        // changes it, that run ends too without showing it again.
        result = flow::kShownFailure;
        ends = true;
    }
}

void CProgramFlow::ShowError()
{
    // The parser comes from the context, not from this executor; without one nothing is shown.
    CParser *parser = m_context != nullptr ? m_context->GetParser() : nullptr;
    if (parser == nullptr)
        return;
    const std::string text = GetErrorMessage();
    try
    {
        // An answer of 0 means that the message has been dealt with. Any other answer, or an
        // exception, leads to the platform's prompter below.
        if (parser->Alert(text) == 0)
            return;
    }
    catch (...)
    {
    }
    platform::Prompter::Current().ShowMessage(text, std::string(), 0);
}
