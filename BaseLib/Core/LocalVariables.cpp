#include "BaseLib/Core/LocalVariables.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/CallParameters.h"
#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataShape.h"
#include "BaseLib/Core/NoCaseCompare.h"

#include <array>
#include <cstdint>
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

// Whether the value-mode item already holds exactly what SetChar of the mode would leave in it.
bool HoldsValueMode(CExtendData *item, char mode)
{
    const unsigned char type = item->GetBaseType();
    if (item->AsSimple() == nullptr || (type != BaseType::Int1 && type != BaseType::Char))
        return false;
    const unsigned char *data = item->GetValueData();
    if (data == nullptr || item->GetValueLength() != 1 || data[0] != static_cast<unsigned char>(mode))
        return false;
    const unsigned char freshType = GetBaseTypeOfID(callparam::kValueMode);
    return freshType == type || freshType == BaseType::Runtime;
}

// SetChar of the value mode, left out when the item already holds exactly what SetChar would leave in it.
void SetValueMode(CExtendData *variable, char mode)
{
    bool same = false;
    variable->FindChildWhere([&](CExtendData *child) {
        if (child->GetID() != callparam::kValueMode)
            return false;
        same = HoldsValueMode(child, mode);
        return true;
    });
    if (!same)
        variable->SetChar(callparam::kValueMode, mode);
}

// The value item a text assignment may overwrite where it stands, or null: the variable's last child, a
// plain item nobody else holds. Overwriting it leaves the same tree as putting a new item in its place,
// without changing the variable's shape (which would make every remembered lookup start over).
bool OverwritableAsItStands(CExtendData *variable, CExtendData *value);

CExtendData *OverwritableValue(CExtendData *variable)
{
    CExtendData *value =
        variable->FindChildWhere([](CExtendData *child) { return child->GetID() == callparam::kFieldValue; });
    if (value == nullptr || value != variable->FindChildWhere([](CExtendData *) { return true; }, true))
        return nullptr;
    return OverwritableAsItStands(variable, value) ? value : nullptr;
}

// What makes the variable's first value item, its last child, overwritable beside its place.
bool OverwritableAsItStands(CExtendData *variable, CExtendData *value)
{
    // Setting a text clears the value and the type first, so of the old item only what the setter does not
    // touch has to match a new one.
    if (value->AsSimple() == nullptr || value->GetParent() != variable->AsSection())
        return false;
    constexpr int kItemTexts = 6;
    for (int index = 0; index < kItemTexts; ++index)
        if (!value->GetItemText(index).empty())
            return false;
    if (value->GetGeneralSection(0) != nullptr || value->GetAttachedObject() != nullptr || value->GetErrorCode() != 0 ||
        !value->GetErrorMessage().empty() || !value->GetObjectName().empty() || value->GetPropertyList() != nullptr ||
        value->GetParser() != nullptr)
        return false;
    const std::int32_t holders = value->AddRef() - 1;
    value->Release();
    return holders == 1;
}

CExtendData *SearchLocalVariable(CExtendData *localVariables, const std::string &name)
{
    // Unnamed parameter sections are scopes: the innermost (last) one is searched first, then the variables
    // of this level.
    std::string childName;
    CExtendData *found = nullptr;
    localVariables->FindChildWhere(
        [&](CExtendData *child) {
            if (IsParameterSection(child) && ReadName(child, childName) == -1)
                found = SearchLocalVariable(child, name);
            return found != nullptr;
        },
        true);
    if (found != nullptr)
        return found;
    return localVariables->FindChildWhere([&](CExtendData *child) {
        return IsParameterSection(child) && ReadName(child, childName) != -1 && EqualsNoCase(childName, name);
    });
}

// Recent lookups of this thread, kept while no section changed shape (ExtendDataShape.h): a flow reads and
// writes the same few variables over and over.
struct Lookup
{
    CExtendData *localVariables = nullptr;
    std::string name;
    CExtendData *variable = nullptr;
};

struct LookupMemory
{
    std::uint64_t stamp = 0;
    std::size_t used = 0;
    std::size_t next = 0;
    std::array<Lookup, 16> lookups;
};

thread_local LookupMemory t_lookups;

} // namespace

CExtendData *FindLocalVariable(CExtendData *localVariables, const std::string &name)
{
    if (localVariables == nullptr)
        return nullptr;
    LookupMemory &memory = t_lookups;
    const std::uint64_t stamp = ExtendDataShapeStamp();
    if (memory.stamp != stamp)
    {
        memory.used = 0;
        memory.stamp = stamp;
    }
    for (std::size_t index = 0; index < memory.used; ++index)
    {
        const Lookup &lookup = memory.lookups[index];
        if (lookup.localVariables == localVariables && lookup.name == name)
            return lookup.variable;
    }
    CExtendData *found = SearchLocalVariable(localVariables, name);
    // The search reads only; a change made meanwhile on another thread moves the stamp past this one.
    Lookup &lookup =
        memory.lookups[memory.used < memory.lookups.size() ? memory.used++ : memory.next++ % memory.lookups.size()];
    lookup.localVariables = localVariables;
    lookup.name = name;
    lookup.variable = found;
    return found;
}

void SetVariableText(CExtendData *variable, const std::string &text)
{
    SetValueMode(variable, 'C');
    if (CExtendData *value = OverwritableValue(variable))
    {
        value->SetTextValue(text.c_str(), static_cast<int>(text.size()));
        return;
    }
    variable->SetChar(callparam::kValueMode, 'C');
    if (const RefPtr<CExtendData> old = AdoptRef(variable->FindChild(callparam::kFieldValue)))
        variable->RemoveChild(old.Get());
    variable->AddStringItem(callparam::kFieldValue, text.c_str(), static_cast<int>(text.size()));
}

int SetLocalVariableText(CExtendData *localVariables, const std::string &name, const std::string &text)
{
    if (name.find('.') == std::string::npos)
    {
        CExtendData *variable = FindLocalVariable(localVariables, name);
        if (variable == nullptr)
            return -1;
        SetVariableText(variable, text);
        return 0;
    }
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

namespace
{

// The slot as it stands, or filled again from a new search.
bool SlotCurrent(const LocalVariableSlot &slot, CExtendData *localVariables, std::uint64_t stamp)
{
    return slot.filled && slot.stamp == stamp && slot.localVariables == localVariables;
}

void FillSlot(LocalVariableSlot &slot, CExtendData *localVariables, const std::string &name, std::uint64_t stamp)
{
    slot = LocalVariableSlot{};
    slot.stamp = stamp;
    slot.localVariables = localVariables;
    slot.variable = SearchLocalVariable(localVariables, name);
    slot.filled = true;
    if (slot.variable == nullptr)
        return;
    CExtendData *last = nullptr;
    slot.variable->FindChildWhere([&](CExtendData *child) {
        if (slot.valueMode == nullptr && child->GetID() == callparam::kValueMode)
            slot.valueMode = child;
        if (slot.value == nullptr && child->GetID() == callparam::kFieldValue)
            slot.value = child;
        last = child;
        return false;
    });
    slot.valueIsLast = slot.value != nullptr && slot.value == last;
}

} // namespace

CExtendData *FindLocalVariable(CExtendData *localVariables, const std::string &name, LocalVariableSlot &slot)
{
    // Read before a search: a change made meanwhile on another thread moves the stamp past this one.
    const std::uint64_t stamp = ExtendDataShapeStamp();
    if (SlotCurrent(slot, localVariables, stamp))
        return slot.variable;
    if (localVariables == nullptr)
        return nullptr;
    // Dotted names never fill the slot.
    if (name.find('.') != std::string::npos)
        return FindLocalVariable(localVariables, name);
    FillSlot(slot, localVariables, name, stamp);
    return slot.variable;
}

int SetLocalVariableText(CExtendData *localVariables, const std::string &name, const std::string &text,
                         LocalVariableSlot &slot)
{
    if (name.find('.') != std::string::npos || localVariables == nullptr)
        return SetLocalVariableText(localVariables, name, text);
    CExtendData *variable = FindLocalVariable(localVariables, name, slot);
    if (variable == nullptr)
        return -1;
    if (slot.valueMode == nullptr || !HoldsValueMode(slot.valueMode, 'C'))
    {
        // Setting the mode may add its item; the slot is searched again below when it did.
        variable->SetChar(callparam::kValueMode, 'C');
        variable = FindLocalVariable(localVariables, name, slot);
    }
    if (slot.valueIsLast && OverwritableAsItStands(variable, slot.value))
    {
        slot.value->SetTextValue(text.c_str(), static_cast<int>(text.size()));
        return 0;
    }
    return SetLocalVariableText(localVariables, name, text);
}
