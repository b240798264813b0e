/*
 * Turns the parameter definitions of an entry into parameter records and works on lists of such
 * records. EvaluateUrlEntryParameters has the evaluator compute each definition's expression and
 * adds a record for each value obtained. The kind stored with a record tells whether its value is
 * text or an object, and the comparing and appending functions read it back. Nothing is kept
 * between calls: the lists belong to the caller and share their records by reference.
 */
#include "BaseLib/FormControls/UrlEntryParameters.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/UrlEncoding.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"

namespace
{
int ValueKind(CExtendData *parameter)
{
    int kind = 0;
    parameter->GetCharAsInt(formctrl::kInt1Data, kind, 0);
    return kind;
}

// The value is left to the caller, because the kind decides whether it goes in as text or as an
// object.
RefPtr<CExtendData> NewParameter(const std::string &name, int kind)
{
    RefPtr<CExtendData> parameter = NewExtendDataSection(formctrl::kParameterSection);
    parameter->SetString(formctrl::kParamName, name);
    parameter->AddCharItem(formctrl::kInt1Data, static_cast<char>(kind));
    return parameter;
}
} // namespace

std::string UrlEncoded(const std::string &text)
{
    std::string out;
    UrlEncodeText(text.c_str(), out);
    return out;
}

std::string UrlParameterText(CExtendData *parameter)
{
    std::string text;
    parameter->GetString(formctrl::kFieldValue, text);
    return text;
}

std::int32_t EvaluateUrlEntryParameters(CBase &evaluator, CExtendData *entry, CExtendData *collection)
{
    CExtendDataArray definitions;
    // The nested layout is looked up first; the direct call parameter children are read only when
    // it yields nothing, so the two layouts are not mixed in one run.
    const int path[] = {formctrl::kParameterSection, formctrl::kInputSection, formctrl::kParameterSection};
    entry->CollectByIdPath(definitions, path);
    if (definitions.empty())
        entry->CollectChildren(formctrl::kCallParameterSection, definitions);
    // Each text or object evaluation overwrites this and the section branch leaves it alone. If
    // the first text fails and the second succeeds, the answer is 0 and the collection has gained
    // one record, not two.
    std::int32_t status = 0;
    for (const RefPtr<CExtendData> &definition : definitions)
    {
        // A definition without an expression adds no record and does not touch the status.
        const RefPtr<CExtendData> expression = AdoptRef(definition->FindChild(formctrl::kExpressionSection));
        if (!expression)
            continue;
        const std::string name = definition->GetString(formctrl::kParamName);
        int kind = 7;
        definition->GetCharAsInt(formctrl::kInt1Data, kind, 7);
        if (kind == formctrl::kSectionValue)
        {
            // The evaluator writes its result below this temporary root. The result counts only
            // when it is exactly one child; with none or several, no record is added and the
            // status stays as it was.
            const RefPtr<CExtendData> holder = NewExtendDataSection(formctrl::kRootSection);
            if (evaluator.EvaluateExpressionToSection(expression.Get(), nullptr, holder.Get(), nullptr, nullptr) == 0 &&
                holder->GetChildCount() == 1)
            {
                const RefPtr<CExtendData> parameter = NewParameter(name, kind);
                const RefPtr<CExtendData> child = AdoptRef(holder->GetChildAt(0));
                parameter->AddObjectItem(formctrl::kFieldValue, child.Get());
                collection->AddChild(parameter.Get());
            }
        }
        else if (kind == formctrl::kObjectValue)
        {
            CBase *object = nullptr;
            status = evaluator.EvaluateObjectExpression(expression.Get(), nullptr, object, nullptr, nullptr);
            // The reference is taken over before the status is looked at, so it is released on the
            // failing path too.
            const RefPtr<CBase> held = AdoptRef(object);
            if (status == 0)
            {
                const RefPtr<CExtendData> parameter = NewParameter(name, kind);
                parameter->AddObjectItem(formctrl::kFieldValue, held.Get());
                collection->AddChild(parameter.Get());
            }
        }
        else
        {
            std::string text;
            std::int32_t valueType = 0;
            status = evaluator.EvaluateExpression(expression.Get(), nullptr, text, valueType, nullptr, nullptr);
            if (status == 0)
            {
                const RefPtr<CExtendData> parameter = NewParameter(name, kind);
                parameter->SetString(formctrl::kFieldValue, text);
                collection->AddChild(parameter.Get());
            }
        }
    }
    return status;
}

// A null list counts as an empty one, so null and a collection without parameters are equal. The
// sizes are compared first, which lets the loop use one index for both arrays. The same parameters
// in another order are different.
bool SameUrlParameters(CExtendData *left, CExtendData *right)
{
    CExtendDataArray a;
    CExtendDataArray b;
    if (left != nullptr)
        left->CollectChildren(formctrl::kParameterSection, a);
    if (right != nullptr)
        right->CollectChildren(formctrl::kParameterSection, b);
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index)
        if (ValueKind(a[index].Get()) != ValueKind(b[index].Get()) ||
            !EqualsNoCase(a[index]->GetString(formctrl::kParamName), b[index]->GetString(formctrl::kParamName)) ||
            !EqualsNoCase(UrlParameterText(a[index].Get()), UrlParameterText(b[index].Get())))
            return false;
    return true;
}

std::string AppendUrlParameters(const std::string &address, CExtendData *parameters, bool textOnly)
{
    std::string result = address;
    CExtendDataArray items;
    if (parameters != nullptr)
        parameters->CollectChildren(formctrl::kParameterSection, items);
    for (const RefPtr<CExtendData> &item : items)
    {
        const int kind = ValueKind(item.Get());
        if (textOnly && (kind == formctrl::kSectionValue || kind == formctrl::kObjectValue))
            continue;
        // The search runs over the growing result, so the first pair added may bring the "?" that
        // the next one finds: "page" with a=1 and b=2 becomes "page?a=1&b=2", while "page?x=1"
        // goes on with "&a=1".
        result += result.find('?') == std::string::npos ? '?' : '&';
        result += UrlEncoded(item->GetString(formctrl::kParamName)) + "=" + UrlEncoded(UrlParameterText(item.Get()));
    }
    return result;
}

void CopyUrlParameters(CExtendData *source, CExtendData *target)
{
    if (source == nullptr)
        return;
    // The records are gathered before the first one is added, so the additions do not disturb the
    // walk even when source and target are the same object.
    CExtendDataArray items;
    source->CollectChildren(formctrl::kParameterSection, items);
    for (const RefPtr<CExtendData> &item : items)
        target->AddChild(item.Get());
}
