/*
 * Calls the debugger's automation objects by method name, packing arguments into variants and
 * turning the answers into plain values or new driver objects. CreateNewDebuggerView comes first
 * on a CDebuggerDriver: it creates the debug target, gives it the parser and stores the view id
 * that the later calls send. Section drivers read and write values through Exchange, which passes
 * one variant by reference, and reach nested sections through SectionCall. Drivers handed out as
 * raw pointers belong to the caller, who must release them or adopt them into a RefPtr, as the
 * methods here do.
 */
#include "BaseLib/Core/DebuggerDrivers.h"

#include "BaseLib/Core/DispatchArguments.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataDispatch.h"
#include "BaseLib/Core/ExtendDataSection.h"

using automation::DispatchParameters;
using automation::HRESULT;
using automation::Variant;
using namespace dispatchcall;

namespace
{

// Consumes the caller's reference on object. The release after construction relies on the driver
// holding a reference of its own. Null gives null, so an unanswered call needs no check before
// wrapping.
template <typename Driver> Driver *Wrap(automation::IDispatch *object)
{
    if (object == nullptr)
        return nullptr;
    auto *driver = new Driver(object);
    object->Release();
    return driver;
}

// The generic driver serves just to obtain the object; a typed driver is built on the same
// dispatch pointer before the generic one is released. Null when the object could not be created.
template <typename Driver> Driver *Create(const char *classID, const char *interfaceID)
{
    CDispatchDriver *made = CreateDispatchDriver(classID, interfaceID);
    if (made == nullptr)
        return nullptr;
    auto *driver = new Driver(made->GetDispatch());
    made->Release();
    return driver;
}

} // namespace

CDebuggerDriver *CreateDebuggerDriver()
{
    return Create<CDebuggerDriver>("D752173E-350B-4825-A294-D6545C2A1885", "61E408BE-0E28-4E1D-A881-07DDC13DE0D5");
}

CDebugTargetDriver *CreateDebugTargetDriver()
{
    return Create<CDebugTargetDriver>("82982008-4AEA-4A30-9595-8D61F8738BAF",
                                      "1A9B4DC7-4D30-49C9-8E83-19C7937187C0");
}

CExtendDataSectionDriver *CreateExtendDataSectionDriver()
{
    return Create<CExtendDataSectionDriver>("32F8F22E-4BAF-44D6-8234-E171B023938C",
                                            "406B902D-97E2-47F2-BE20-953B298EC1FB");
}

HRESULT CDebugTargetDriver::SetParser(automation::IDispatch *parser)
{
    DispatchParameters parameters = Arguments({Variant::FromDispatch(parser)});
    Variant result;
    return Call(*this, "SetParser", parameters, result);
}

// The section comes back through a by-reference argument, not the call's result. Code 1 gives null
// here, although the value getters below accept it as an answer.
CExtendDataSectionDriver *CDebugTargetDriver::GetControlFormat()
{
    Variant section;
    DispatchParameters parameters = Arguments({Variant::Reference(&section)});
    Variant result;
    if (Call(*this, "GetControlFormat", parameters, result) != 0)
        return nullptr;
    return Wrap<CExtendDataSectionDriver>(TakeObject(section));
}

HRESULT CDebugTargetDriver::ContinueDebug(std::int32_t number)
{
    DispatchParameters parameters = Arguments({Variant::FromLong(number)});
    Variant result;
    return Call(*this, "ContinueDebug", parameters, result);
}

HRESULT CExtendDataSectionDriver::SetExtendDataSection(CExtendData *section)
{
    auto *carrier = new CExtendDataDispatch();
    carrier->SetData(section);
    // Holds the carrier across the call, so that the argument variants letting go of it cannot
    // destroy it before the Release below.
    carrier->AddRef();
    HRESULT code = 0;
    {
        // The inner block destroys the variants, and any references they hold, before the
        // carrier's own reference is dropped.
        DispatchParameters parameters = Arguments({Variant::FromDispatch(carrier)});
        Variant result;
        code = Call(*this, "SetExtendDataSection", parameters, result);
    }
    carrier->Release();
    return code;
}

// Shared path of the keyed calls; key is an id or a child index, depending on the method. The
// callee may overwrite value and even change its type, so getters must check the type before
// unpacking it.
HRESULT CExtendDataSectionDriver::Exchange(const char *method, std::int32_t key, Variant &value)
{
    DispatchParameters parameters = Arguments({Variant::FromLong(key), Variant::Reference(&value)});
    Variant result;
    return Call(*this, method, parameters, result);
}

namespace
{

// Codes 0 and 1 are the automation successes S_OK and S_FALSE; failure codes are negative.
bool Answered(HRESULT code)
{
    return code == 0 || code == 1;
}

} // namespace

// The variant starts with the caller's value, so its type shows the callee what is wanted. If the
// call fails or the answer has another type, value stays as it was; a returned 0 alone therefore
// does not prove that value was filled.
HRESULT CExtendDataSectionDriver::GetSimpleData(std::int32_t id, std::string &value)
{
    Variant local = Text(value);
    const HRESULT code = Exchange("GetSimpleData", id, local);
    if (Answered(code) && local.Type() == automation::VT_BSTR)
        value = Narrow(local);
    return code;
}

HRESULT CExtendDataSectionDriver::GetSimpleData(std::int32_t id, std::int32_t &value)
{
    Variant local = Variant::FromLong(value);
    const HRESULT code = Exchange("GetSimpleData", id, local);
    if (Answered(code) && local.Type() == automation::VT_I4)
        value = local.GetLong();
    return code;
}

HRESULT CExtendDataSectionDriver::GetSimpleData(std::int32_t id, std::uint8_t &value)
{
    Variant local = Variant::FromByte(value);
    const HRESULT code = Exchange("GetSimpleData", id, local);
    if (Answered(code) && local.Type() == automation::VT_UI1)
        value = local.GetByte();
    return code;
}

// Has its own name because an int32_t reference already selects the overload that exchanges a
// VT_I4, while a flag travels as one byte. Only the low 8 bits are sent: -1 goes out as 255 and
// 256 as 0. An answered flag lies between 0 and 255.
HRESULT CExtendDataSectionDriver::GetSimpleFlag(std::int32_t id, std::int32_t &flag)
{
    Variant local = Variant::FromByte(static_cast<std::uint8_t>(flag & 0xFF));
    const HRESULT code = Exchange("GetSimpleData", id, local);
    if (Answered(code) && local.Type() == automation::VT_UI1)
        flag = local.GetByte();
    return code;
}

// The value also travels by reference here, but in a local copy, so whatever the callee writes
// into it is dropped.
HRESULT CExtendDataSectionDriver::SetSimpleData(std::int32_t id, const std::string &value)
{
    Variant local = Text(value);
    return Exchange("SetSimpleData", id, local);
}

HRESULT CExtendDataSectionDriver::SetSimpleData(std::int32_t id, std::int32_t value)
{
    Variant local = Variant::FromLong(value);
    return Exchange("SetSimpleData", id, local);
}

HRESULT CExtendDataSectionDriver::SetSimpleData(std::int32_t id, std::uint8_t value)
{
    Variant local = Variant::FromByte(value);
    return Exchange("SetSimpleData", id, local);
}

// Keeps the low 8 bits: 1 is sent as 1, but 256 would arrive as 0.
HRESULT CExtendDataSectionDriver::SetSimpleFlag(std::int32_t id, std::int32_t flag)
{
    Variant local = Variant::FromByte(static_cast<std::uint8_t>(flag & 0xFF));
    return Exchange("SetSimpleData", id, local);
}

// Works like the text form of GetSimpleData, with a child index as key in place of an id.
HRESULT CExtendDataSectionDriver::GetChildDataValue(std::int32_t index, std::string &text)
{
    Variant local = Text(text);
    const HRESULT code = Exchange("GetChildDataValue", index, local);
    if (Answered(code) && local.Type() == automation::VT_BSTR)
        text = Narrow(local);
    return code;
}

HRESULT CExtendDataSectionDriver::SetChildDataValue(std::int32_t index, const std::string &value)
{
    Variant local = Text(value);
    return Exchange("SetChildDataValue", index, local);
}

HRESULT CExtendDataSectionDriver::SetChildDataValue(std::int32_t index, std::int32_t value)
{
    Variant local = Variant::FromLong(value);
    return Exchange("SetChildDataValue", index, local);
}

HRESULT CExtendDataSectionDriver::SetChildDataValue(std::int32_t index, std::uint8_t value)
{
    Variant local = Variant::FromByte(value);
    return Exchange("SetChildDataValue", index, local);
}

// Calls the same SetChildDataValue method as the overloads above; the separate name selects the
// one-byte form for an int32_t argument.
HRESULT CExtendDataSectionDriver::SetChildDataFlag(std::int32_t index, std::int32_t flag)
{
    Variant local = Variant::FromByte(static_cast<std::uint8_t>(flag & 0xFF));
    return Exchange("SetChildDataValue", index, local);
}

std::int32_t CExtendDataSectionDriver::GetChildCount()
{
    Variant count = Variant::FromLong(0);
    DispatchParameters parameters = Arguments({Variant::Reference(&count)});
    Variant result;
    // The code is not looked at: if the callee writes nothing, count keeps its initial 0.
    Call(*this, "GetChildCount", parameters, result);
    return count.GetLong();
}

std::int32_t CExtendDataSectionDriver::GetChildDataType(std::int32_t index)
{
    // The -1 set here survives a call that writes nothing, so callers see the same value for a
    // failed call and for an answer of the wrong type.
    Variant type = Variant::FromLong(-1);
    Exchange("GetChildDataType", index, type);
    return type.Type() == automation::VT_I4 ? type.GetLong() : -1;
}

std::int32_t CExtendDataSectionDriver::IsDataSection(std::int32_t index)
{
    Variant answer = Variant::FromLong(-1);
    Exchange("IsDataSection", index, answer);
    return answer.Type() == automation::VT_I4 ? answer.GetLong() : -1;
}

// Appends the by-reference section as the last argument, after those given by the caller. The
// return code is ignored; the outcome depends on whether an object was put into section, and null
// is returned when there is none.
CExtendDataSectionDriver *CExtendDataSectionDriver::SectionCall(const char *method, std::vector<Variant> arguments)
{
    Variant section;
    arguments.push_back(Variant::Reference(&section));
    DispatchParameters parameters = Arguments(std::move(arguments));
    Variant result;
    Call(*this, method, parameters, result);
    return Wrap<CExtendDataSectionDriver>(TakeObject(section));
}

CExtendDataSectionDriver *CExtendDataSectionDriver::SelectDataSection(std::int32_t id)
{
    return SectionCall("SelectDataSection", {Variant::FromLong(id)});
}

CExtendDataSectionDriver *CExtendDataSectionDriver::GetChildDataSection(std::int32_t index)
{
    return SectionCall("GetChildDataSection", {Variant::FromLong(index)});
}

CExtendDataSectionDriver *CExtendDataSectionDriver::AddExtendDataSection(std::int32_t id)
{
    return SectionCall("AddExtendDataSection", {Variant::FromLong(id)});
}

CExtendDataSectionDriver *CExtendDataSectionDriver::GetChildUserDataSection(std::int32_t number,
                                                                            std::int16_t smallNumber)
{
    return SectionCall("GetChildUserDataSection", {Variant::FromLong(number), Variant::FromShort(smallNumber)});
}

std::int32_t CDebuggerDriver::CreateNewDebuggerView(const std::string &text, automation::IDispatch *parser)
{
    // Cleared first so that a failed attempt does not leave the id of an earlier view for later
    // calls.
    m_viewID = 0;
    const RefPtr<CDebugTargetDriver> target = AdoptRef(CreateDebugTargetDriver());
    if (!target)
        return 0;
    // The target gets its parser before the debugger receives the target, so it is already set up
    // if the debugger uses it during the call.
    target->SetParser(parser);
    DispatchParameters parameters = Arguments({Text(text), Variant::FromDispatch(target->GetDispatch())});
    Variant result;
    const HRESULT code = Call(*this, "CreateNewDebuggerView", parameters, result);
    // Unlike the section getters, this method takes its answer from the call's result, and accepts
    // it only as a VT_I4.
    if ((code == 0 || code == 1) && result.Type() == automation::VT_I4)
        m_viewID = result.GetLong();
    return m_viewID;
}

// The section cannot be passed directly: it is first loaded into a new section object, whose
// dispatch pointer goes out with the view id. Returns -1 without calling the debugger when that
// object cannot be created.
HRESULT CDebuggerDriver::GotoBreakpoint(CExtendData *section)
{
    const RefPtr<CExtendDataSectionDriver> sectionDriver = AdoptRef(CreateExtendDataSectionDriver());
    if (!sectionDriver)
        return -1;
    sectionDriver->SetExtendDataSection(section);
    DispatchParameters parameters =
        Arguments({Variant::FromLong(m_viewID), Variant::FromDispatch(sectionDriver->GetDispatch())});
    Variant result;
    return Call(*this, "GotoBreakpoint", parameters, result);
}

std::int32_t CDebuggerDriver::GetDebugOperation()
{
    DispatchParameters parameters = Arguments({Variant::FromLong(m_viewID)});
    Variant result;
    const HRESULT code = Call(*this, "GetDebugOperation", parameters, result);
    // The operation is expected as a 16-bit VT_I2. A failed call or another type reads as 0, so
    // callers cannot tell these from an operation of 0.
    return (code == 0 || code == 1) && result.Type() == automation::VT_I2 ? result.GetShort() : 0;
}

HRESULT CDebuggerDriver::AddErrorMessage(const std::string &first, const std::string &second, CExtendData *object)
{
    // Sent with the two texts; stays 0 when object is null or has no general section.
    int number = 0;
    if (CExtendDataSection *general = object != nullptr ? object->GetGeneralSection(0) : nullptr)
    {
        // Looks for id 85050 and, inside it, 51051. A negative answer means no number was
        // obtained, and 0 is sent instead.
        const int path[] = {85050, 51051};
        if (general->GetIntByIdPath(number, path) < 0)
            number = 0;
    }
    DispatchParameters parameters =
        Arguments({Variant::FromLong(m_viewID), Text(first), Text(second), Variant::FromLong(number)});
    Variant result;
    return Call(*this, "AddErrorMessage", parameters, result);
}
