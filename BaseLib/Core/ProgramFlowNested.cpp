// The bodies of If, For and ForEach: run by a kept executor of the body, after the body's leading plain
// assignments have run here.

#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Parser.h"
#include "BaseLib/Core/ProgramFlow.h"
#include "BaseLib/Core/ProgramFlowCompiled.h"

#include <string>

std::int32_t CProgramFlow::RunNestedBody(CExtendData *body)
{
    if (m_owner == nullptr || GetProgramFlowExecutorFactory() != &CProgramFlow::Create)
    {
        const flowform::VariableCells::OutsideCall outside(m_cache->Cells());
        return m_owner->RunProgramFlowWithParameters(m_context, body, m_callParameters.Get(), m_localVariables.Get(),
                                                     this);
    }
    // What CBase::RunProgramFlowWithParameters does with the executor Create makes.
    CBase *context = m_context != nullptr ? m_context : m_owner;
    std::size_t start = 0;
    if (body != nullptr && m_localVariables)
    {
        const std::uint64_t shape = ExtendDataShapeStamp();
        if (!m_bodyForm || m_bodyForm->section.Get() != body || m_bodyShape != shape)
        {
            m_bodyForm = m_cache->Resolve(body);
            m_bodyShape = shape;
        }
        start = RunPlainLead(*m_bodyForm, context);
        if (start == m_bodyForm->items.size() && start != 0)
            return Success;
    }
    RefPtr<CProgramFlow> nested = std::move(m_spareNested);
    if (nested)
        nested->Reuse(body, m_callParameters.Get(), m_localVariables.Get());
    else
        nested =
            AdoptRef(new CProgramFlow(m_owner, context, body, m_callParameters.Get(), m_localVariables.Get(), this));
    if (start != 0)
        nested->Restart(static_cast<int>(start));
    nested->SetParser(context->GetParser());
    const std::int32_t answer = nested->Execute();
    if (answer == flow::kShownFailure || answer == Failure)
    {
        std::string text;
        nested->TakeErrorMessage(text);
        m_owner->SetErrorMessage(text);
    }
    if (answer != flow::kSuspended && nested->ParkForReuse())
        m_spareNested = std::move(nested);
    return answer;
}

std::size_t CProgramFlow::RunPlainLead(const flowform::Flow &body, CBase *context)
{
    // Left to the body's executor: anything another object may see run (its parser's progress, result
    // flows around it, the owner's own assignments) and every failure, which that executor meets again.
    if (body.hasResults || !AssignsLocalVariablesPlainly() || ResultFlowsPossibleHere())
        return 0;
    if (m_callParameters)
    {
        CParser *parser = context->GetParser();
        if (parser != nullptr && parser->GetProgressInfo() != nullptr)
            return 0;
    }
    flowform::VariableCells &cells = m_cache->Cells();
    const flowform::VariableCells::Run run(cells);
    CExtendData *section = body.section.Get();
    std::size_t index = 0;
    for (; index < body.items.size(); ++index)
    {
        const flowform::Item &item = body.items[index];
        if (item.kind != flowform::Item::Statement || !item.typed || item.type != 2 || item.assignOutputForm ||
            !item.assignKindRead || item.assignKind != 'H' || !item.expression || !item.progressText.empty() ||
            item.hasResults)
            break;
        flowform::Value value;
        std::int32_t type = BaseType::String;
        bool needsContext = false;
        if (flowform::Evaluate(context, item.expression.get(), this, value, type, m_callParameters.Get(),
                               m_localVariables.Get(), cells, &needsContext) != Success)
            break;
        flowform::Value *cell = flowform::RememberedTargetCell(item, cells, m_localVariables.Get());
        if (cell == nullptr)
            cell = AssignedCell(item, section, static_cast<int>(index));
        if (cell == nullptr)
            break;
        cell->TakeFrom(value);
    }
    return index;
}

bool CProgramFlow::ParkForReuse()
{
    // Only an executor in the state a new one would be in after the same run may stand in for the next one.
    const std::int32_t holders = AddRef() - 1;
    Release();
    if (holders != 1 || m_state == flow::kStateSuspended || m_suspendedChild || GetErrorCode() != 0 ||
        GetPropertyList() != nullptr || !GetObjectName().empty())
        return false;
    // The resolved form, the body and the collections stay: the parent holds them anyway, and the next body
    // is mostly the same record with the same collections.
    m_scope = nullptr;
    return true;
}

void CProgramFlow::Reuse(CExtendData *flow, CExtendData *callParameters, CExtendData *localVariables)
{
    // A handle given out for the last run reads as no object, as it would after that executor went away.
    CHandleTable::Forget(this);
    if (!GetErrorMessage().empty())
        SetErrorMessage(std::string());
    if (m_flow.Get() != flow)
        m_flow = KeepRef(flow);
    m_flowResults = ResultsUnknown;
    if (m_callParameters.Get() != callParameters)
        m_callParameters = KeepRef(callParameters);
    if (m_localVariables.Get() != localVariables)
        m_localVariables = KeepRef(localVariables);
    m_asyncResult = -1;
    m_resumeWithFailure = false;
    m_parentResults = ParentResultsUnknown;
    m_resultsHerePosition = -1;
    Restart();
}
