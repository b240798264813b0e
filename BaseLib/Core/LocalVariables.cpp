#include "BaseLib/Core/LocalVariables.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <functional>

namespace
{

bool IsParameterSection(CExtendData *item)
{
    return item != nullptr && item->IsSection() && item->GetID() == callparam::kParameterSection;
}

// As GetString of the name item: -1 when the section has none.
int ReadName(CExtendData *variable, std::string &name)
{
    CExtendData *item =
        variable->FindChildWhere([](CExtendData *child) { return child->GetID() == callparam::kParamName; });
    if (item == nullptr)
    {
        name.clear();
        return -1;
    }
    return item->GetText(name);
}

// The object the dotted name's owner part leads to (with a reference), or null.
RefPtr<CBase> MemberOwner(CExtendData *localVariables, const std::string &name, std::string &member)
{
    const std::string::size_type dot = name.find('.');
    CExtendData *variable = FindLocalVariable(localVariables, name.substr(0, dot));
    if (variable == nullptr)
        return nullptr;
    CBase *object = nullptr;
    if (variable->GetObject(callparam::kFieldValue, object, nullptr) == -1 || object == nullptr)
        return nullptr;
    RefPtr<CBase> owner = KeepRef(object);
    std::string rest = name.substr(dot + 1);
    for (std::string::size_type next = rest.find('.'); next != std::string::npos; next = rest.find('.'))
    {
        owner = AdoptRef(owner->GetObjectProperty(rest.substr(0, next)));
        if (!owner)
            return nullptr;
        rest.erase(0, next + 1);
    }
    member = rest;
    return owner;
}

int Assign(CExtendData *localVariables, const std::string &name, char valueMode,
           const std::function<void(CExtendData *)> &storeValue,
           const std::function<void(CBase *, const std::string &)> &storeMember)
{
    if (name.find('.') != std::string::npos)
    {
        std::string member;
        const RefPtr<CBase> owner = MemberOwner(localVariables, name, member);
        if (!owner)
            return -1;
        storeMember(owner.Get(), member);
        return 0;
    }
    CExtendData *variable = FindLocalVariable(localVariables, name);
    if (variable == nullptr)
        return -1;
    variable->SetChar(callparam::kValueMode, valueMode);
    if (const RefPtr<CExtendData> old = AdoptRef(variable->FindChild(callparam::kFieldValue)))
        variable->RemoveChild(old.Get());
    storeValue(variable);
    return 0;
}

} // namespace

CExtendData *FindLocalVariable(CExtendData *localVariables, const std::string &name)
{
    if (localVariables == nullptr)
        return nullptr;
    // Unnamed parameter sections are scopes: the innermost (last) one is searched first, then the variables
    // of this level.
    std::string childName;
    CExtendData *found = nullptr;
    localVariables->FindChildWhere(
        [&](CExtendData *child) {
            if (IsParameterSection(child) && ReadName(child, childName) == -1)
                found = FindLocalVariable(child, name);
            return found != nullptr;
        },
        true);
    if (found != nullptr)
        return found;
    return localVariables->FindChildWhere([&](CExtendData *child) {
        return IsParameterSection(child) && ReadName(child, childName) != -1 && EqualsNoCase(childName, name);
    });
}

int SetLocalVariableText(CExtendData *localVariables, const std::string &name, const std::string &text)
{
    return Assign(
        localVariables, name, 'C',
        [&text](CExtendData *variable) {
            variable->AddStringItem(callparam::kFieldValue, text.c_str(), static_cast<int>(text.size()));
        },
        [&text](CBase *owner, const std::string &member) { owner->SetProperty(member, text, 0); });
}

int SetLocalVariableObject(CExtendData *localVariables, const std::string &name, char valueMode, CBase *object)
{
    return Assign(
        localVariables, name, valueMode,
        [object](CExtendData *variable) { variable->AddObjectItem(callparam::kFieldValue, object); },
        [object](CBase *owner, const std::string &member) { owner->SetObjectProperty(member, object, 0); });
}
