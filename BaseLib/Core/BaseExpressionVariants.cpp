// Expressions whose value is not a text: a section of items built from data items, attributes and
// elements, or the single object or memory block of one data item.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExpressionControl.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/Throw.h"

namespace
{

constexpr int kFieldProperty = 23009;
constexpr int kExpressionSection = 23030;
constexpr int kControlStructSection = 25260;
constexpr int kAttributeSection = 20011;
constexpr int kElementSection = 20101;
constexpr int kRootSection = 20015;
constexpr int kParameterType = 3040;
constexpr int kInt4Data = 102;

// The only data item of an expression, or null (with the error text set) when there is not exactly one.
CExtendData *SingleDataItem(CBase &owner, CExtendData *expression, RefPtr<CExtendData> &held)
{
    int count = 0;
    for (int index = 0; index < expression->GetChildCount(); ++index)
    {
        RefPtr<CExtendData> child = AdoptRef(expression->GetChildAt(index));
        // count rises only for data items, since it is tested last; other children are passed
        // over. The first one is kept, and counting goes on so that a second is noticed.
        if (child && child->IsSection() && child->GetID() == kFieldProperty && count++ == 0)
            held = child;
    }
    if (count != 1)
    {
        owner.SetErrorMessage("对象类型的表达式只能包含一个且必须包含一个数据项");
        return nullptr;
    }
    // The pointer is valid only as long as the caller keeps held.
    return held.Get();
}

// Tells the Calc methods which kind of source to ask. A data item that does not name one counts as
// '0', the same default EvaluateExpression uses.
char SourceKind(CExtendData *dataItem)
{
    char kind = '0';
    dataItem->GetChar(kParameterType, kind, '0');
    return kind;
}

// Runs calc on the only data item of an expression: a failure without one; a raised error becomes a
// failure with its text, a raised answer the result.
template <typename Calc> std::int32_t EvaluateSingleItem(CBase &owner, CExtendData *expression, Calc &&calc)
{
    if (expression == nullptr)
        return CBase::Failure;
    // Declared outside the try block so that the data item stays alive until calc has returned.
    RefPtr<CExtendData> held;
    CExtendData *dataItem = SingleDataItem(owner, expression, held);
    if (dataItem == nullptr)
        return CBase::Failure;
    try
    {
        return calc(dataItem);
    }
    catch (const CThrow &error)
    {
        owner.SetErrorMessage(error.GetErrorText());
        return CBase::Failure;
    }
    catch (std::int32_t answer)
    {
        return answer;
    }
}

} // namespace

// Appends to target as it goes. A failure in a nested element or chosen branch is remembered in
// status and the remaining items are still processed, whereas a raised error or answer stops at
// once. In both cases target keeps what was added before.
std::int32_t CBase::EvaluateExpressionToSection(CExtendData *expression, CBase *runningFlow, CExtendData *target,
                                                CExtendData *flowParameters, CExtendData *localVariables)
{
    if (expression == nullptr || target == nullptr)
        return Failure;
    try
    {
        std::int32_t status = Success;
        CExpressionControl control(*this, runningFlow, flowParameters, localVariables);
        for (int index = 0; index < expression->GetChildCount(); ++index)
        {
            const RefPtr<CExtendData> child = AdoptRef(expression->GetChildAt(index));
            if (!child || !child->IsSection())
                continue;
            switch (child->GetID())
            {
            case kFieldProperty: {
                CExtendData *item = nullptr;
                const std::int32_t answer = CalcExtendDataItem(SourceKind(child.Get()), runningFlow, child.Get(), item,
                                                               flowParameters, localVariables);
                // Taken over before the answer is looked at, so that an item delivered together
                // with a failure is released too.
                const RefPtr<CExtendData> received = AdoptRef(item);
                if (answer != Failure && received)
                    target->AddChild(received.Get());
                break;
            }
            case kAttributeSection: {
                int id = -1;
                // -1 stands for a missing id; such an attribute is left out, as is an element
                // further down.
                if (child->GetInt(kInt4Data, id, -1) == -1)
                    break;
                std::string text;
                std::int32_t type = 7;
                // EvaluateExpression fills text only when it reaches its end, so an attribute
                // without an expression, or with one that fails, is still added, with an empty
                // text. The type is not used: attributes are stored as text.
                if (const RefPtr<CExtendData> value = AdoptRef(child->FindChild(kExpressionSection)))
                    EvaluateExpression(value.Get(), runningFlow, text, type, flowParameters, localVariables);
                target->AddStringItem(id, text.c_str(), static_cast<int>(text.size()));
                break;
            }
            case kElementSection: {
                int id = -1;
                if (child->GetInt(kInt4Data, id, -1) == -1)
                    break;
                // Added before its content is known, so an element remains in target even when its
                // content fails.
                CExtendData *element = target->AddSection(id);
                if (const RefPtr<CExtendData> value = AdoptRef(child->FindChild(kExpressionSection)))
                {
                    // The value is built in a section of its own and assigned to the element
                    // first; the child's nested attributes and elements are then appended by the
                    // second call. That call does not evaluate the value again, because an
                    // expression section is not among the cases of this switch.
                    const RefPtr<CExtendData> content = NewExtendDataSection(kRootSection);
                    if (EvaluateExpressionToSection(value.Get(), runningFlow, content.Get(), flowParameters,
                                                    localVariables) == Failure)
                        status = Failure;
                    element->Assign(content.Get());
                }
                if (EvaluateExpressionToSection(child.Get(), runningFlow, element, flowParameters, localVariables) ==
                    Failure)
                    status = Failure;
                break;
            }
            case kControlStructSection: {
                const RefPtr<CExtendData> chosen = control.Choose(child.Get(), status);
                if (!chosen)
                    break;
                const RefPtr<CExtendData> content = NewExtendDataSection(kRootSection);
                // A chosen branch without an expression passes null and so counts as a failure.
                if (EvaluateExpressionToSection(AdoptRef(chosen->FindChild(kExpressionSection)).Get(), runningFlow,
                                                content.Get(), flowParameters, localVariables) == Failure)
                    status = Failure;
                // The temporary section lets the branch's items become direct children of target,
                // with no extra level around them. Items finished before a failure in the branch
                // are added as well.
                CExtendDataArray items;
                content->CollectAllChildren(items);
                for (const RefPtr<CExtendData> &item : items)
                    target->AddChild(item.Get());
                break;
            }
            default:
                break;
            }
        }
        return status;
    }
    catch (const CThrow &error)
    {
        SetErrorMessage(error.GetErrorText());
        return Failure;
    }
    catch (std::int32_t answer)
    {
        return answer;
    }
}

std::int32_t CBase::EvaluateObjectExpression(CExtendData *expression, CBase *runningFlow, CBase *&object,
                                             CExtendData *flowParameters, CExtendData *localVariables)
{
    // Reset first, so the caller sees null when the expression is missing or does not hold exactly
    // one data item.
    object = nullptr;
    return EvaluateSingleItem(*this, expression, [&](CExtendData *dataItem) {
        return CalcObjectItem(SourceKind(dataItem), runningFlow, dataItem, object, flowParameters, localVariables);
    });
}

std::int32_t CBase::EvaluateBinaryExpression(CExtendData *expression, CBase *runningFlow,
                                             std::vector<unsigned char> &block, CExtendData *flowParameters,
                                             CExtendData *localVariables)
{
    // Emptied first for the same reason: no bytes of an earlier call remain when the data item is
    // never reached.
    block.clear();
    return EvaluateSingleItem(*this, expression, [&](CExtendData *dataItem) {
        return CalcBinaryItem(SourceKind(dataItem), runningFlow, dataItem, block, flowParameters, localVariables);
    });
}
