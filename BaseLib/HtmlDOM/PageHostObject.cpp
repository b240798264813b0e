/*
 * Serves a page's parser as an automation object: GetIDsOfNames turns a method name into an id,
 * and Invoke runs the method of that id. The input side (parameters, window letter, component) is
 * set by C++ code and only read through Invoke. The output side goes the other way: Invoke's
 * setters and the C++ setters both fill one lazily made section, kept in m_returned until
 * ClearReturn. BindToDocument writes this object's handle into the page, and FromDocument follows
 * it back to the object.
 */
#include "BaseLib/HtmlDOM/PageHostObject.h"

#include "BaseLib/Core/DispatchArguments.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataCollection.h"
#include "BaseLib/Core/ExtendDataRef.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/NoCaseCompare.h"
#include "BaseLib/Core/Variant.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlItemIds.h"

#include <array>

namespace
{
using automation::Variant;
using namespace htmlitem;

// Ids start at 1 because automation reserves id 0 for an object's default member. A new method
// needs an id here, an entry in kMembers and a case in Invoke.
enum Member : automation::DispatchId
{
    kGetParameterCount = 1,
    kGetParameter,
    kGetParameterValue,
    kGetWndType,
    kGetParserCOM,
    kGetReturnExtendData,
    kSetResultCode,
    kSetReturnValue,
    kSetReturnExtendData,
    kGetLastError,
};

struct MemberName
{
    const char *name;
    Member id;
};

constexpr char kHostElementID[] = "FormatLoader";
constexpr char kHostAttribute[] = "hostObject";

// The size is written by hand. If it were larger than the list, the spare entries would have a
// null name, which GetIDsOfNames would pass to EqualsNoCase.
constexpr std::array<MemberName, 10> kMembers = {{
    {"GetParameterCount", kGetParameterCount},
    {"GetParameter", kGetParameter},
    {"GetParameterValue", kGetParameterValue},
    {"GetWndType", kGetWndType},
    {"GetParserCOM", kGetParserCOM},
    {"GetReturnExtendData", kGetReturnExtendData},
    {"SetResultCode", kSetResultCode},
    {"SetReturnValue", kSetReturnValue},
    {"SetReturnExtendData", kSetReturnExtendData},
    {"GetLastError", kGetLastError},
}};

// The host's yes and no, as 16-bit integers.
Variant Answer(bool yes)
{
    // Yes is 0 and no is -1, so a caller has to compare with 0 instead of testing for truth.
    return Variant::FromShort(yes ? 0 : -1);
}

// Reads a 16-bit variant with the getter of its own type and leaves every other type to GetLong.
std::int32_t IntegerOf(const Variant &value)
{
    return value.Type() == automation::VT_I2 ? value.GetShort() : value.GetLong();
}

// A by-reference argument's value, or the argument itself when it came by value.
const Variant &Dereferenced(const Variant &argument)
{
    const Variant *target = argument.GetReference();
    return target != nullptr ? *target : argument;
}

// The parameter's value as the host gives it: an object value as its object, anything else as text.
Variant ParameterValue(CExtendData *entry)
{
    // FindChild hands over a reference, which AdoptRef takes so that it is released on return. An
    // entry without a value field gives an empty variant.
    RefPtr<CExtendData> value = AdoptRef(entry->FindChild(kFieldValue));
    if (!value)
        return Variant();
    if (value->GetBaseType() == BaseType::Section)
        return Variant::FromDispatch(value.Get());
    if (value->GetBaseType() == BaseType::BasePtr)
    {
        CBase *object = nullptr;
        value->GetObjectValue(object, nullptr);
        return Variant::FromDispatch(object);
    }
    return dispatchcall::Text(value->AsText());
}
} // namespace

CPageHostObject::CPageHostObject() = default;

CPageHostObject::~CPageHostObject()
{
    // m_component is a plain pointer with a counted reference behind it, so it has to be released
    // by hand.
    SetComponent(nullptr);
}

void CPageHostObject::SetParameters(CExtendDataCollection *parameters)
{
    m_parameters = KeepRef(parameters);
}

void CPageHostObject::SetComponent(automation::IDispatch *component)
{
    // The new reference is taken before the old one is released; otherwise setting the same
    // component again could destroy it in between.
    if (component != nullptr)
        component->AddRef();
    if (m_component != nullptr)
        m_component->Release();
    m_component = component;
}

CExtendDataSection *CPageHostObject::GetReturnSection() const
{
    return m_returned ? m_returned->GetSection() : nullptr;
}

// Makes the section on first use, so the first setter called is what turns GetReturnSection from
// null into a section.
CExtendDataSection *CPageHostObject::ReturnSection()
{
    if (!m_returned)
    {
        auto section = MakeRef<CExtendDataSection>();
        section->SetID(kPropertySection);
        m_returned = MakeRef<CExtendDataRef>(section.Get());
    }
    return m_returned->GetSection();
}

// Finds the entry for the name, ignoring case, or adds one. Setting "Total" and then "total"
// therefore fills one entry, which keeps the spelling "Total".
CExtendDataSection *CPageHostObject::ReturnEntry(const std::string &name)
{
    CExtendDataSection *returned = ReturnSection();
    for (int index = 0; index < returned->GetChildCount(); ++index)
    {
        // This reference ends with the loop pass; the pointer returned below stays valid because
        // the returned section still holds the child.
        RefPtr<CExtendData> entry = AdoptRef(returned->GetChildAt(index));
        if (entry && entry->GetID() == kParameterSection && EqualsNoCase(entry->GetString(kParamName), name))
            return entry->AsSection();
    }
    CExtendDataSection *entry = returned->AddSection(kParameterSection);
    entry->AddStringItem(kParamName, name.c_str());
    return entry;
}

void CPageHostObject::SetResultCode(std::int32_t code)
{
    ReturnSection()->SetInt(kResultCode, code);
}

void CPageHostObject::SetReturnText(const std::string &name, const std::string &text)
{
    ReturnEntry(name)->SetString(kFieldValue, text);
}

// Uses the same value field as SetReturnText, so a name has one entry whether text or an object is
// set.
void CPageHostObject::SetReturnObject(const std::string &name, CBase *object)
{
    ReturnEntry(name)->SetObject(kFieldValue, object);
}

// Drops the whole holder instead of emptying the section: the getters report nothing returned
// again, and the next setter starts a new section.
void CPageHostObject::ClearReturn()
{
    m_returned = nullptr;
}

// The DOM calls here return 0 for success. An element that is already in the page is reused, so
// binding again just overwrites the handle in its attribute.
int CPageHostObject::BindToDocument(CHtmlDocument &document)
{
    CHtmlElement element;
    if (document.GetElementByID(kHostElementID, element) != 0)
    {
        CHtmlElement body;
        std::string tag;
        // A frameset page has a FRAMESET element in place of its body, and the hidden element
        // cannot go there.
        if (document.GetBody(body) != 0 || body.GetTagName(tag) != 0 || EqualsNoCase(tag, "FRAMESET"))
            return -1;
        if (document.CreateElement("object", element) != 0 || element.SetID(kHostElementID) != 0 ||
            element.SetAttributeValue("style", "display:none") != 0 || body.AppendChild(element) != 0)
            return -1;
    }
    // The handle is written as decimal text, for example "57", which FromDocument gives to the
    // handle table.
    return element.SetAttributeValue(kHostAttribute, FormatText("%d", CHandleTable::HandleOf(this)));
}

CPageHostObject *CPageHostObject::FromDocument(CHtmlDocument &document)
{
    CHtmlElement element;
    std::string number;
    if (document.GetElementByID(kHostElementID, element) != 0 || element.GetAttributeValue(kHostAttribute, number) != 0)
        return nullptr;
    std::string error;
    // The number comes from the page and may name an object of another class; the cast then gives
    // null.
    return dynamic_cast<CPageHostObject *>(CHandleTable::ObjectFromText(number, std::string(), error));
}

// Resolves names[0] only, ignoring case: "setresultcode" gives 7. Ids for further names are left
// unwritten.
automation::HRESULT CPageHostObject::GetIDsOfNames(const automation::Guid &, const char16_t *const *names,
                                                   unsigned count, automation::LocaleId, automation::DispatchId *ids)
{
    if (names == nullptr || ids == nullptr || count == 0)
        return automation::E_INVALIDARG;
    std::string name;
    platform::Utf16ToAnsi(names[0], name);
    for (const MemberName &member : kMembers)
    {
        if (EqualsNoCase(name, member.name))
        {
            ids[0] = member.id;
            return automation::S_OK;
        }
    }
    ids[0] = automation::DISPID_UNKNOWN;
    return automation::DISP_E_UNKNOWNNAME;
}

// The flags are ignored, so a method call and a property read of the same id do the same thing. A
// failing return leaves the result untouched.
automation::HRESULT CPageHostObject::Invoke(automation::DispatchId member, const automation::Guid &,
                                            automation::LocaleId, std::uint16_t,
                                            automation::DispatchParameters *parameters, Variant *result,
                                            automation::ExceptionInfo *, unsigned *)
{
    // Gives the reference below something to bind to when the caller passes no parameter block.
    std::vector<Variant> none;
    std::vector<Variant> &arguments = parameters != nullptr ? parameters->arguments : none;
    Variant answer;
    // Arguments come last first.
    auto argument = [&arguments](std::size_t fromLast) -> Variant * {
        // For GetParameter(index, name, value) the vector holds value, name, index, so argument(0)
        // reads element 2. A missing argument gives null.
        return fromLast < arguments.size() ? &arguments[arguments.size() - 1 - fromLast] : nullptr;
    };
    // Without a collection the count is 0, and the range checks below then keep m_parameters from
    // being used.
    const int parameterCount = m_parameters ? m_parameters->GetCount() : 0;
    switch (member)
    {
    case kGetParameterCount:
        answer = Variant::FromShort(static_cast<std::int16_t>(parameterCount));
        break;
    // The index counts from 0. Name and value are outputs and have to come by reference. An index
    // out of range is no call error: both outputs stay as they were and the answer is -1.
    case kGetParameter: {
        Variant *index = argument(0);
        Variant *name = argument(1) != nullptr ? argument(1)->GetReference() : nullptr;
        Variant *value = argument(2) != nullptr ? argument(2)->GetReference() : nullptr;
        if (index == nullptr || name == nullptr || value == nullptr)
            return automation::E_INVALIDARG;
        const std::int32_t at = IntegerOf(Dereferenced(*index));
        CExtendData *entry = at >= 0 && at < parameterCount ? m_parameters->GetAt(at) : nullptr;
        if (entry != nullptr)
        {
            *name = dispatchcall::Text(entry->GetString(kParamName));
            *value = ParameterValue(entry);
        }
        answer = Answer(entry != nullptr);
        break;
    }
    case kGetParameterValue: {
        Variant *name = argument(0);
        Variant *value = argument(1) != nullptr ? argument(1)->GetReference() : nullptr;
        if (name == nullptr || value == nullptr)
            return automation::E_INVALIDARG;
        const std::string wanted = dispatchcall::Narrow(Dereferenced(*name));
        CExtendData *found = nullptr;
        // Stops at the first entry with the name, so of duplicates the earliest wins.
        for (int index = 0; found == nullptr && index < parameterCount; ++index)
        {
            CExtendData *entry = m_parameters->GetAt(index);
            if (entry != nullptr && EqualsNoCase(entry->GetString(kParamName), wanted))
                found = entry;
        }
        if (found != nullptr)
            *value = ParameterValue(found);
        answer = Answer(found != nullptr);
        break;
    }
    case kGetWndType:
        // The step through unsigned char keeps a letter above 127 positive. The default 'B' is
        // answered as 66.
        answer = Variant::FromShort(static_cast<std::int16_t>(static_cast<unsigned char>(m_windowType)));
        break;
    // The component goes out through the argument, as null when there is none; the call's own
    // result stays empty.
    case kGetParserCOM: {
        Variant *out = argument(0) != nullptr ? argument(0)->GetReference() : nullptr;
        if (out == nullptr)
            return automation::E_INVALIDARG;
        *out = m_component != nullptr ? Variant::FromDispatch(m_component) : Variant::Null();
        break;
    }
    case kGetReturnExtendData:
        // Hands out the CExtendDataRef holder and not the section itself, the same kind of object
        // kSetReturnExtendData unwraps.
        answer = m_returned ? Variant::FromDispatch(m_returned.Get()) : Variant::Null();
        break;
    case kSetResultCode:
        if (argument(0) == nullptr)
            return automation::E_INVALIDARG;
        SetResultCode(IntegerOf(Dereferenced(*argument(0))));
        break;
    case kSetReturnValue:
        if (argument(0) == nullptr || argument(1) == nullptr)
            return automation::E_INVALIDARG;
        SetReturnText(dispatchcall::Narrow(Dereferenced(*argument(0))),
                      dispatchcall::Narrow(Dereferenced(*argument(1))));
        break;
    case kSetReturnExtendData: {
        if (argument(0) == nullptr || argument(1) == nullptr)
            return automation::E_INVALIDARG;
        // Only a CExtendDataRef is unwrapped to its item. With any other object the entry is still
        // made, with a null object as its value.
        auto *holder = dynamic_cast<CExtendDataRef *>(Dereferenced(*argument(1)).GetDispatch());
        SetReturnObject(dispatchcall::Narrow(Dereferenced(*argument(0))), holder != nullptr ? holder->GetItem() : nullptr);
        break;
    }
    case kGetLastError:
        answer = dispatchcall::Text(m_lastError);
        break;
    default:
        return automation::DISP_E_MEMBERNOTFOUND;
    }
    // A caller that ignores the answer may pass no result.
    if (result != nullptr)
        *result = std::move(answer);
    return automation::S_OK;
}
