// Calls by name for callers that hold their arguments as name/value lists (scripts, outside components).

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NameValueList.h"

namespace
{

// Adds one argument to the input list in the form its value type asks for; types other than object
// and section travel as text.
void AddInput(CExtendData *inputs, const CNameValuePair &pair)
{
    switch (pair.GetValueType())
    {
    case CNameValuePair::kObject:
        AddCallParameterObject(inputs, pair.GetName(), 'C', pair.GetObject());
        break;
    case CNameValuePair::kExtendData: {
        CExtendData *parameter = AddCallParameterObject(inputs, pair.GetName(), 'C', pair.GetExtendData());
        // A section is added through the same call as an object, and this mark is what tells the
        // two apart.
        parameter->SetChar(callparam::kInt1Data, static_cast<char>(callparam::kSectionValue));
        break;
    }
    default:
        AddCallParameterText(inputs, pair.GetName(), pair.GetValueText());
        break;
    }
}

void ReadOutput(CExtendData *parameter, CNameValuePair &pair)
{
    // The RefPtr takes over the reference FindChild returned and releases it on return. Without a
    // value the caller's pair keeps what it held.
    const RefPtr<CExtendData> value = AdoptRef(parameter->FindChild(callparam::kFieldValue));
    if (!value)
        return;
    CBase *object = nullptr;
    // If the object cannot be fetched, the value falls through to the text form at the end.
    if (value->GetBaseType() == BaseType::BasePtr && value->GetObjectValue(object, nullptr) != -1)
    {
        pair.SetObject(object);
        return;
    }
    if (value->GetBaseType() == BaseType::Section)
    {
        // The cast gives null when the referenced object is not a CExtendData, and that null is
        // passed on.
        pair.SetExtendData(dynamic_cast<CExtendData *>(value->GetReferencedObject()));
        return;
    }
    std::string text;
    value->GetText(text);
    pair.Clear();
    pair.SetValueText(text);
}

} // namespace

// Packs both lists into one parameter section, runs InvokeMethod on it and copies the outputs back
// into the caller's pairs. Either list may be null, and the two unnamed integers are ignored.
std::int32_t CBase::InvokeMethodWithLists(CBase *caller, const std::string &methodName, CNameValueList *inputs,
                                          CNameValueList *outputs, std::int32_t, std::int32_t, std::int32_t flag,
                                          CBase *runningFlow)
{
    // Has to live until the outputs are read, because inputList and outputList point into it.
    const RefPtr<CExtendData> collection = NewExtendDataSection(callparam::kParameterSection);
    CExtendData *inputList = collection->AddSection(callparam::kInputSection);
    for (std::int32_t index = 0; inputs != nullptr && index < inputs->GetCount(); ++index)
        AddInput(inputList, *inputs->GetPair(index));
    CExtendData *outputList = collection->AddSection(callparam::kOutputSection);
    for (std::int32_t index = 0; outputs != nullptr && index < outputs->GetCount(); ++index)
    {
        const std::string &name = outputs->GetPair(index)->GetName();
        // Each output goes in with its name alone, in list order; that order is what matches the
        // results later.
        outputList->AddSection(callparam::kParameterSection)
            ->AddStringItem(callparam::kParamName, name.c_str(), static_cast<int>(name.size()));
    }
    // Each call starts with empty flow parameters and local variables of its own.
    const RefPtr<CExtendData> flowParameters = NewExtendDataSection(callparam::kParameterSection);
    const RefPtr<CExtendData> localVariables = NewExtendDataSection(callparam::kParameterSection);
    const std::int32_t result = InvokeMethod(caller, methodName, collection.Get(), flowParameters.Get(),
                                             localVariables.Get(), flag, runningFlow);
    CExtendDataArray returned;
    outputList->CollectChildren(callparam::kParameterSection, returned);
    for (std::int32_t index = 0; outputs != nullptr && index < outputs->GetCount(); ++index)
    {
        // Results are matched by position, not by name. The bound covers a method that left fewer
        // output sections than it was given; the remaining pairs stay unchanged. This happens
        // whatever the result was.
        if (static_cast<std::size_t>(index) < returned.size())
            ReadOutput(returned[static_cast<std::size_t>(index)].Get(), *outputs->GetPair(index));
    }
    return result;
}
