#include "BaseLib/Core/CallParameters.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/RefPtr.h"

namespace
{

constexpr int kFieldValue = 3015;
constexpr int kValueMode = 3027;

bool HasName(CExtendData *parameter, const std::string &name)
{
    if (parameter == nullptr || parameter->GetID() != callparam::kParameterSection)
        return false;
    std::string text;
    return parameter->GetString(callparam::kParamName, text) != -1 && EqualsNoCase(text, name);
}

// The first parameter of that name at any depth below the item.
CExtendData *FindAnywhere(CExtendData *item, const std::string &name)
{
    for (int index = 0; index < item->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> child = AdoptRef(item->GetChildAt(index));
        if (!child || !child.Get()->IsSection())
            continue;
        if (HasName(child.Get(), name))
            return child.Get();
        if (CExtendData *found = FindAnywhere(child.Get(), name))
            return found;
    }
    return nullptr;
}

} // namespace

CExtendData *GetCallParameter(int position, CExtendData *collection)
{
    if (collection == nullptr || position < 0)
        return nullptr;
    const RefPtr<CExtendData> inputs = AdoptRef(collection->FindChild(callparam::kInputSection));
    if (!inputs)
        return nullptr;
    int seen = 0;
    for (int index = 0; index < inputs.Get()->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> child = AdoptRef(inputs.Get()->GetChildAt(index));
        if (child && child.Get()->GetID() == callparam::kParameterSection && seen++ == position)
            return child.Get();
    }
    return nullptr;
}

CExtendData *FindCallParameter(const std::string &name, CExtendData *collection)
{
    if (collection == nullptr)
        return nullptr;
    const RefPtr<CExtendData> inputs = AdoptRef(collection->FindChild(callparam::kInputSection));
    return inputs ? FindParameterSection(name, inputs.Get()) : nullptr;
}

CExtendData *FindParameterSection(const std::string &name, CExtendData *section)
{
    if (section == nullptr)
        return nullptr;
    for (int index = 0; index < section->GetChildCount(); ++index)
    {
        const RefPtr<CExtendData> child = AdoptRef(section->GetChildAt(index));
        if (HasName(child.Get(), name))
            return child.Get();
    }
    return nullptr;
}

CExtendData *AddCallParameterText(CExtendData *section, const std::string &name, const std::string &text)
{
    if (section == nullptr)
        return nullptr;
    CExtendData *parameter = section->AddSection(callparam::kParameterSection);
    parameter->AddStringItem(callparam::kParamName, name.c_str(), static_cast<int>(name.size()));
    parameter->AddEmptyItem(kValueMode)->SetInt1Value('C');
    parameter->AddStringItem(kFieldValue, text.c_str(), static_cast<int>(text.size()));
    return parameter;
}

int SetCallParameterText(CExtendData *collection, const std::string &name, const std::string &text)
{
    CExtendData *parameter = collection == nullptr ? nullptr : FindAnywhere(collection, name);
    if (parameter == nullptr)
        return -1;
    const RefPtr<CExtendData> old = AdoptRef(parameter->FindChild(kFieldValue));
    if (old)
        parameter->RemoveChild(old.Get());
    parameter->AddStringItem(kFieldValue, text.c_str(), static_cast<int>(text.size()));
    return 0;
}
