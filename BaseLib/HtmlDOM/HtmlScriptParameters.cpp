/*
 * Reads a script call's input parameters as text, number or object, and writes a result into its
 * output parameters. ParameterObject reports which check failed and CheckMessage turns that into
 * one of the caller's texts. StoreObject and StoreText differ only in the value they set;
 * StoreInOutputs does the shared work of finding the outputs, filling them and handing them on.
 */
#include "BaseLib/HtmlDOM/HtmlScriptParameters.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Throw.h"

#include <cstdio>

namespace htmlscript
{
bool IsMethod(const std::string &name, const char *expected)
{
    return EqualsNoCase(name, expected);
}

std::string ParameterText(int position, CExtendData *parameters)
{
    CExtendData *parameter = GetCallParameter(position, parameters);
    return parameter != nullptr ? parameter->GetString(callparam::kFieldValue) : std::string();
}

bool ReadInt(const std::string &text, int &value)
{
    int read = 0;
    // Leading blanks are skipped and trailing text is ignored: " 12px" reads as 12, while "px"
    // gives false.
    if (std::sscanf(text.c_str(), "%d", &read) != 1)
        return false;
    value = read;
    return true;
}

ObjectCheck ParameterObject(int position, CExtendData *parameters, const char *className, CBase *&object)
{
    object = nullptr;
    CExtendData *parameter = GetCallParameter(position, parameters);
    if (parameter == nullptr)
        return ObjectCheck::Missing;
    // Starts as null so that a parameter whose value yields no object ends as WithoutObject.
    CBase *held = nullptr;
    parameter->GetObject(callparam::kFieldValue, held, nullptr);
    if (held == nullptr)
        return ObjectCheck::WithoutObject;
    // The cast serves only as a test; the caller gets the CBase pointer and must convert it
    // itself. Object stays null unless the result is Found.
    if (held->DynamicCast(className) == nullptr)
        return ObjectCheck::WrongKind;
    object = held;
    return ObjectCheck::Found;
}

const char *CheckMessage(ObjectCheck check, const char *missing, const char *withoutObject, const char *wrongKind)
{
    switch (check)
    {
    case ObjectCheck::Missing:
        return missing;
    case ObjectCheck::WithoutObject:
        return withoutObject;
    case ObjectCheck::WrongKind:
        return wrongKind;
    // Found has no message, so the result is an empty text and not null.
    default:
        return "";
    }
}

namespace
{
template <typename Store>
void StoreInOutputs(CBase *target, CExtendData *parameters, CExtendData *flowParameters, CExtendData *localVariables,
                    Store store)
{
    if (parameters == nullptr || target == nullptr)
        return;
    RefPtr<CExtendData> outputs = AdoptRef(parameters->FindChild(callparam::kOutputSection));
    if (!outputs)
        return;
    CExtendDataArray items;
    outputs->CollectChildren(callparam::kParameterSection, items);
    for (const auto &output : items)
    {
        try
        {
            // A CThrow from one output is dropped here, so the remaining outputs are still filled.
            store(output.Get());
        }
        catch (const CThrow &)
        {
        }
    }
    // Runs once, after all values are set, because the target receives the whole output section.
    // It also runs when the section holds no parameters.
    target->SetOutputParameters(outputs.Get(), flowParameters, localVariables);
}
} // namespace

void StoreObject(CBase *target, CExtendData *parameters, CBase *object, CExtendData *flowParameters,
                 CExtendData *localVariables)
{
    StoreInOutputs(target, parameters, flowParameters, localVariables,
                   [object](CExtendData *output) { output->SetObject(callparam::kFieldValue, object); });
}

void StoreText(CBase *target, CExtendData *parameters, const std::string &text, CExtendData *flowParameters,
               CExtendData *localVariables)
{
    StoreInOutputs(target, parameters, flowParameters, localVariables,
                   [&text](CExtendData *output) { output->SetString(callparam::kFieldValue, text); });
}
} // namespace htmlscript
