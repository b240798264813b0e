/*
 * Decides which section of a control structure in an expression is to be used. Choose reads the
 * structure's type and either tests its own condition, looks for the first branch that holds, or
 * compares a switch value with the cases. Conditions and expressions are evaluated by the owner,
 * with the flow, parameters and local variables given to the constructor. A null answer means that
 * nothing was chosen, and status tells a failed evaluation apart from that.
 */
#include "BaseLib/Core/ExpressionControl.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <string>

namespace
{

constexpr int kExpressionSection = 23030;
constexpr int kControlStructSection = 25260;
constexpr int kConditionSection = 25020;
constexpr int kStructType = 5360;
constexpr int kFieldValue = 3015;
constexpr int kTypeUndecided = 99;

// A case without values is a default case and is taken at once.
bool CaseMatches(CExtendData *entry, const std::string &switchText)
{
    bool hasValues = false;
    for (int index = 0; index < entry->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> value = AdoptRef(entry->GetChildAt(index));
        // Children with other ids are passed over and do not stop the entry from being a default
        // case.
        if (!value || value->GetID() != kFieldValue)
            continue;
        hasValues = true;
        std::string text;
        value->GetText(text);
        if (EqualsNoCase(text, switchText))
            return true;
    }
    return !hasValues;
}

} // namespace

CExpressionControl::CExpressionControl(CBase &owner, CBase *runningFlow, CExtendData *flowParameters,
                                       CExtendData *localVariables)
    : m_owner(owner), m_runningFlow(runningFlow), m_flowParameters(flowParameters), m_localVariables(localVariables)
{
}

RefPtr<CExtendData> CExpressionControl::Choose(CExtendData *structure, std::int32_t &status)
{
    // Presence is tested separately because GetInt is given 0 as its default, which would hide a
    // missing type.
    if (!AdoptRef(structure->FindChild(kStructType)).Get())
    {
        m_owner.SetErrorMessage("表达式没有设置控制结构类型");
        status = -1;
        return nullptr;
    }
    int structType = 0;
    structure->GetInt(kStructType, structType, 0);
    switch (structType)
    {
    case 1: {
        const int holds = Holds(structure);
        if (holds == -1)
            status = -1;
        // The structure belongs to the caller, so a reference of its own is taken for the result.
        return holds == 1 ? KeepRef(structure) : nullptr;
    }
    case 2:
        return ChooseBranch(structure, status);
    case 3:
        return ChooseCase(structure, status);
    default:
        return nullptr;
    }
}

// Answers 1 when the condition holds, 0 when it does not and -1 when the evaluation fails. A
// holder without a condition holds, which lets a last branch act as the "else".
int CExpressionControl::Holds(CExtendData *holder)
{
    const RefPtr<CExtendData> condition = AdoptRef(holder->FindChild(kConditionSection));
    if (!condition)
        return 1;
    std::int32_t result = 0;
    if (m_owner.EvaluateCondition(condition.Get(), result, m_flowParameters, m_localVariables, m_runningFlow) == -1)
        return -1;
    // The evaluator reports a condition that holds as 0, so the value is turned round here.
    return result == 0 ? 1 : 0;
}

RefPtr<CExtendData> CExpressionControl::ChooseBranch(CExtendData *structure, std::int32_t &status)
{
    for (int index = 0; index < structure->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> branch = AdoptRef(structure->GetChildAt(index));
        if (!branch || branch->GetID() != kControlStructSection)
            continue;
        const int holds = Holds(branch.Get());
        // A failed evaluation ends the search, so no later branch is taken in place of one that
        // could not be judged.
        if (holds == -1)
        {
            status = -1;
            return nullptr;
        }
        if (holds == 1)
            return branch;
    }
    return nullptr;
}

RefPtr<CExtendData> CExpressionControl::ChooseCase(CExtendData *structure, std::int32_t &status)
{
    const RefPtr<CExtendData> switchExpression = AdoptRef(structure->FindChild(kExpressionSection));
    if (!switchExpression)
    {
        m_owner.SetErrorMessage("开关型判断语句必须提供计算开关量的表达式");
        return nullptr;
    }
    std::string switchText;
    std::int32_t switchType = kTypeUndecided;
    status = m_owner.EvaluateExpression(switchExpression.Get(), m_runningFlow, switchText, switchType, m_flowParameters,
                                        m_localVariables);
    if (status != 0)
        return nullptr;
    for (int index = 0; index < structure->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> entry = AdoptRef(structure->GetChildAt(index));
        // Cases are tried in child order and the first match wins, so a default case placed ahead
        // of others hides them.
        if (entry && entry->GetID() == kConditionSection && CaseMatches(entry.Get(), switchText))
            return entry;
    }
    return nullptr;
}
