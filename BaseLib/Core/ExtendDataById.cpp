// Values of a section's children by item id: getters read the first child with the id, setters change it
// or add a new simple item with it.
#include "BaseLib/BaseClass/BaseFunctionTime.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSimple.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/Core/Throw.h"

#include <type_traits>

namespace
{
void SetCharByType(CExtendData *item, char value)
{
    switch (item->GetBaseType())
    {
    case BaseType::Int1:
        item->SetInt1Value(static_cast<signed char>(value));
        break;
    case BaseType::Bool:
        item->SetBoolValue(static_cast<unsigned char>(value));
        break;
    default:
        item->SetCharValue(value);
        break;
    }
}

// The first child with the id read by an own-value getter; without one the default stays and -1 is answered.
// The child is read under the section's lock, which keeps it alive without a reference of its own.
template <typename Out, typename Default>
int ReadChild(CExtendData *section, int id, Out &value, std::type_identity_t<Default> defaultValue,
              int (CExtendData::*getter)(Out &, Default))
{
    int answer = -1;
    const auto read = [&](CExtendData *child) {
        if (child->GetID() != id)
            return false;
        answer = (child->*getter)(value, defaultValue);
        return true;
    };
    if (section->FindChildWhere(read) == nullptr)
    {
        value = defaultValue;
        return -1;
    }
    return answer;
}
} // namespace

// Getters.

int CExtendData::GetString(int id, std::string &text, const std::string &defaultText)
{
    return ReadChild(this, id, text, defaultText, &CExtendData::GetText);
}

std::string CExtendData::GetString(int id)
{
    std::string text;
    GetString(id, text);
    return text;
}

int CExtendData::GetChar(int id, char &value, char defaultValue)
{
    return ReadChild(this, id, value, defaultValue, &CExtendData::GetCharValue);
}

int CExtendData::GetCharAsInt(int id, int &value, int defaultValue)
{
    return ReadChild(this, id, value, defaultValue, &CExtendData::GetCharValueAsInt);
}

int CExtendData::GetInt(int id, int &value, int defaultValue)
{
    return ReadChild(this, id, value, defaultValue, &CExtendData::GetIntValue);
}

int CExtendData::GetObject(int id, CBase *&object, CBase *defaultObject)
{
    return ReadChild(this, id, object, defaultObject, &CExtendData::GetObjectValue);
}

int CExtendData::GetDateTime(int id, SYSTEMTIME &value)
{
    value = SYSTEMTIME{};
    auto child = AdoptRef(FindChild(id));
    if (!child)
        return -1;
    return child->GetDateTimeValue(value);
}

// Adders: make the item, set its value, add it. A failed set releases the new item and passes on, so the
// section is unchanged.

namespace
{
template <typename SetValue> CExtendData *AddNewItem(CExtendData *section, CExtendData *item, SetValue setValue)
{
    auto local = AdoptRef(item);
    setValue(item);
    section->AddChild(item);
    // The section now holds the item; on a simple item nothing was added and the item goes with the local
    // reference.
    return section->AsSection() != nullptr ? item : nullptr;
}
} // namespace

CExtendData *CExtendData::AddCharItem(int id, char value)
{
    return AddNewItem(this, NewChildItem(id), [value](CExtendData *item) { SetCharByType(item, value); });
}

CExtendData *CExtendData::AddInt4Item(int id, int value)
{
    return AddNewItem(this, NewChildItem(id), [value](CExtendData *item) { item->SetIntValue(value); });
}

CExtendData *CExtendData::AddReal4Item(int id, float value)
{
    return AddNewItem(this, NewChildItem(id), [value](CExtendData *item) { item->SetReal4Value(value); });
}

CExtendData *CExtendData::AddReal8Item(int id, double value)
{
    return AddNewItem(this, NewChildItem(id), [value](CExtendData *item) { item->SetReal8Value(value); });
}

CExtendData *CExtendData::AddBoolItem(int id, unsigned char value)
{
    return AddNewItem(this, NewChildItem(id), [value](CExtendData *item) { item->SetBoolValue(value); });
}

CExtendData *CExtendData::AddStringItem(int id, const char *text, int length)
{
    return AddNewItem(this, NewChildItem(id), [text, length](CExtendData *item) { item->SetTextValue(text, length); });
}

CExtendData *CExtendData::AddBinaryItem(int id, const void *bytes, int length)
{
    return AddNewItem(this, NewChildItem(id),
                      [bytes, length](CExtendData *item) { item->SetBinaryValue(bytes, length); });
}

CExtendData *CExtendData::AddObjectItem(int id, CBase *object)
{
    return AddNewItem(this, NewChildItem(id), [object](CExtendData *item) { item->SetObjectValue(object); });
}

// Setters.

void CExtendData::SetChar(int id, char value)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        SetCharByType(child.Get(), value);
    else
        AddCharItem(id, value);
}

void CExtendData::SetInt(int id, int value)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetIntValue(value);
    else
        AddInt4Item(id, value);
}

void CExtendData::SetReal4(int id, float value)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetReal4Value(value);
    else
        AddReal4Item(id, value);
}

void CExtendData::SetReal8(int id, double value)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetReal8Value(value);
    else
        AddReal8Item(id, value);
}

void CExtendData::SetBool(int id, unsigned char value)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetBoolValue(value);
    else
        AddBoolItem(id, value);
}

void CExtendData::SetString(int id, const char *text, int length)
{
    if (text == nullptr)
        length = 0;
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetTextValue(text, length);
    else
        AddStringItem(id, text, length);
}

void CExtendData::SetBinary(int id, const void *bytes, int length)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetBinaryValue(bytes, length);
    else
        AddBinaryItem(id, bytes, length);
}

void CExtendData::SetObject(int id, CBase *object)
{
    auto child = AdoptRef(FindChild(id));
    if (child)
        child->SetObjectValue(object);
    else
        AddObjectItem(id, object);
}
