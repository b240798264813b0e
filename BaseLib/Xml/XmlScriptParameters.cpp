/*
 * Moves values between a script call's parameter tree and the XML script methods. The tree holds
 * an input list and an output list, each found by its section id, and a missing tree or list ends
 * the work quietly instead of failing.
 */
#include "BaseLib/Xml/XmlScriptParameters.h"

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"

namespace xml
{
namespace
{
// The call parameters of a method: the input list and the output list, each of parameter sections.
constexpr int kInputSection = 85015;
constexpr int kOutputSection = 85016;
constexpr int kParameterSection = 85010;
} // namespace

bool EqualsName(const std::string &name, const char *expected)
{
    return EqualsNoCase(name, expected);
}

std::string FirstInputText(CExtendData *parameters)
{
    if (parameters == nullptr)
        return std::string();
    auto inputs = AdoptRef(parameters->FindChild(kInputSection));
    if (!inputs)
        return std::string();
    // Takes the child at index 0 whatever its section id; the outputs below are filtered by
    // kParameterSection instead.
    auto first = AdoptRef(inputs->GetChildAt(0));
    std::string text;
    if (first)
        first->GetString(DataItem::fieldValue, text);
    return text;
}

void StoreInOutputs(CBase *caller, CExtendData *parameters, CBase *object, CExtendData *flowParameters,
                    CExtendData *localVariables)
{
    if (parameters == nullptr)
        return;
    auto outputs = AdoptRef(parameters->FindChild(kOutputSection));
    if (!outputs)
        return;
    CExtendDataArray items;
    outputs->CollectChildren(kParameterSection, items);
    for (const auto &output : items)
    {
        try
        {
            output->SetObject(DataItem::fieldValue, object);
        }
        catch (const CThrow &)
        {
            // An output that throws CThrow is skipped and not handed to the caller, while the
            // remaining outputs are still served.
            continue;
        }
        int kind = 0;
        output->GetInt(DataItem::dsType, kind, 0);
        // Without a caller the object is still stored in the outputs; only the hand-over is left
        // out.
        if (caller != nullptr)
            caller->SetOutputParameter(static_cast<char>(kind), output.Get(), flowParameters, localVariables);
    }
}
} // namespace xml
