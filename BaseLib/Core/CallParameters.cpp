/*
 * Builds, searches and copies the parameter sections that carry a call's arguments and results. A
 * call's collection has an input list and an output list, and parameters are found by name without
 * regard to case. For a user function, CopyCallParameterDefinitions first lays both lists into one
 * request section and marks the outputs; after the call CopyOutputParameterValues uses that mark
 * to bring the values back into the output list. The search functions return borrowed pointers,
 * good only while the collection still holds the section.
 */
#include "BaseLib/Core/CallParameters.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/RefPtr.h"

#include <functional>

namespace
{

using callparam::kFieldValue;
using callparam::kInt1Data;
using callparam::kValueMode;

bool HasName(CExtendData *parameter, const std::string &name)
{
    // A parameter without a name item never matches, not even when an empty name is looked for.
    if (parameter == nullptr || parameter->GetID() != callparam::kParameterSection)
        return false;
    std::string text;
    return parameter->GetString(callparam::kParamName, text) != -1 && EqualsNoCase(text, name);
}

// The first parameter of that name at any depth below the item.
CExtendData *FindAnywhere(CExtendData *item, const std::string &name)
{
    // Depth first: a child is tested before its own children, and its whole subtree before the
    // next sibling. The item passed in is not tested itself.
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

// Removing the old item before storing avoids a second value item in the parameter. Its other
// items, such as the value mode, stay as they were.
void ReplaceValue(CExtendData *parameter, const std::function<void(CExtendData *)> &store)
{
    const RefPtr<CExtendData> old = AdoptRef(parameter->FindChild(kFieldValue));
    if (old)
        parameter->RemoveChild(old.Get());
    store(parameter);
}

// Each ParameterSection child of the list under the collection, in order.
void ForEachParameter(CExtendData *collection, int listID, const std::function<void(CExtendData *)> &visit)
{
    const RefPtr<CExtendData> list = AdoptRef(collection->FindChild(listID));
    if (!list)
        return;
    // The children are gathered before the first visit, so a visitor that adds sections does not
    // disturb the walk.
    CExtendDataArray children;
    list->CollectChildren(callparam::kParameterSection, children);
    for (const RefPtr<CExtendData> &child : children)
        visit(child.Get());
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
        // position counts parameter sections only, from 0: with the children other, P, P, position
        // 1 gives the third child. seen rises only when the tests before it hold.
        if (child && child.Get()->GetID() == callparam::kParameterSection && seen++ == position)
            return child.Get();
    }
    return nullptr;
}

// Searches only the direct children of the input list, so an output is not found here.
// SetCallParameterText, by contrast, looks through the whole collection at any depth.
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

// Appends without looking for an existing parameter of that name; a search of the section would
// then return the earlier one.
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

CExtendData *AddCallParameterObject(CExtendData *section, const std::string &name, char valueMode, CBase *object)
{
    if (section == nullptr)
        return nullptr;
    CExtendData *parameter = section->AddSection(callparam::kParameterSection);
    parameter->AddStringItem(callparam::kParamName, name.c_str(), static_cast<int>(name.size()));
    parameter->AddEmptyItem(kValueMode)->SetInt1Value(static_cast<signed char>(valueMode));
    parameter->AddObjectItem(kFieldValue, object);
    parameter->AddEmptyItem(kInt1Data)->SetInt1Value(callparam::kObjectValue);
    return parameter;
}

// Changes an existing parameter only: the first match at any depth gets the new value and the
// result is 0. Without a match, or for a null collection, nothing is added and the result is -1.
int SetCallParameterText(CExtendData *collection, const std::string &name, const std::string &text)
{
    CExtendData *parameter = collection == nullptr ? nullptr : FindAnywhere(collection, name);
    if (parameter == nullptr)
        return -1;
    ReplaceValue(parameter, [&text](CExtendData *item) {
        item->AddStringItem(kFieldValue, text.c_str(), static_cast<int>(text.size()));
    });
    return 0;
}

int SetCallParameterObject(CExtendData *collection, const std::string &name, CBase *object)
{
    CExtendData *parameter = collection == nullptr ? nullptr : FindAnywhere(collection, name);
    if (parameter == nullptr)
        return -1;
    ReplaceValue(parameter, [object](CExtendData *item) { item->AddObjectItem(kFieldValue, object); });
    return 0;
}

// Puts inputs first and then outputs into target as one flat list: input A and output B become two
// sections, A marked 0 and B marked 1.
void CopyCallParameterDefinitions(CExtendData *collection, CExtendData *target)
{
    if (collection == nullptr || target == nullptr)
        return;
    auto copyList = [&](int listID, signed char direction) {
        ForEachParameter(collection, listID, [&](CExtendData *source) {
            CExtendData *copy = target->AddSection(callparam::kParameterSection);
            std::string name;
            source->GetString(callparam::kParamName, name);
            copy->AddStringItem(callparam::kParamName, name.c_str(), static_cast<int>(name.size()));
            if (const RefPtr<CExtendData> value = AdoptRef(source->FindChild(kFieldValue)))
                copy->AddEmptyItem(kFieldValue)->Assign(value.Get());
            // In these copies the item holds the direction, whereas AddCallParameterObject uses
            // the same id for the kind of value.
            copy->AddEmptyItem(kInt1Data)->SetInt1Value(direction);
        });
    };
    copyList(callparam::kInputSection, 0);
    copyList(callparam::kOutputSection, 1);
}

void CopyOutputParameterValues(CExtendData *request, CExtendData *collection)
{
    if (request == nullptr || collection == nullptr)
        return;
    const RefPtr<CExtendData> outputs = AdoptRef(collection->FindChild(callparam::kOutputSection));
    if (!outputs)
        return;
    CExtendDataArray returned;
    request->CollectChildren(callparam::kParameterSection, returned);
    for (const RefPtr<CExtendData> &item : returned)
    {
        int direction = 0;
        // Inputs and sections without a mark are passed over, so a change made to an input during
        // the call does not travel back.
        if (item->GetCharAsInt(kInt1Data, direction, 0) == -1 || direction != 1)
            continue;
        std::string name;
        item->GetString(callparam::kParamName, name);
        CExtendData *definition = FindAnywhere(outputs.Get(), name);
        if (definition == nullptr)
            continue;
        const RefPtr<CExtendData> value = AdoptRef(item->FindChild(kFieldValue));
        const RefPtr<CExtendData> old = AdoptRef(definition->FindChild(kFieldValue));
        // An output that came back without a value loses its old one, so that a stale value is not
        // taken for a result.
        if (!value)
        {
            if (old)
                definition->RemoveChild(old.Get());
            continue;
        }
        CExtendData *target = old ? old.Get() : definition->AddEmptyItem(kFieldValue);
        target->Assign(value.Get());
    }
}
