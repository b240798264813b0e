#include "BaseLib/Core/DebuggerDrivers.h"

#include "BaseLib/Core/DispatchArguments.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSection.h"

using automation::DispatchParameters;
using automation::HRESULT;
using automation::Variant;
using namespace dispatchcall;

namespace
{

template <typename Driver> Driver *Wrap(automation::IDispatch *object)
{
    if (object == nullptr)
        return nullptr;
    auto *driver = new Driver(object);
    object->Release();
    return driver;
}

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
    // The section travels as the framework object it is: an in-process component takes it back by type.
    DispatchParameters parameters = Arguments({Variant::FromDispatch(section)});
    Variant result;
    return Call(*this, "SetExtendDataSection", parameters, result);
}

HRESULT CExtendDataSectionDriver::GetSimpleData(std::int32_t id, std::string &value)
{
    Variant local = Text(value);
    DispatchParameters parameters = Arguments({Variant::FromLong(id), Variant::Reference(&local)});
    Variant result;
    const HRESULT code = Call(*this, "GetSimpleData", parameters, result);
    if ((code == 0 || code == 1) && local.Type() == automation::VT_BSTR)
        value = Narrow(local);
    return code;
}

HRESULT CExtendDataSectionDriver::GetSimpleData(std::int32_t id, std::int32_t &value)
{
    Variant local = Variant::FromLong(value);
    DispatchParameters parameters = Arguments({Variant::FromLong(id), Variant::Reference(&local)});
    Variant result;
    const HRESULT code = Call(*this, "GetSimpleData", parameters, result);
    if ((code == 0 || code == 1) && local.Type() == automation::VT_I4)
        value = local.GetLong();
    return code;
}

std::int32_t CExtendDataSectionDriver::GetChildCount()
{
    Variant count = Variant::FromLong(0);
    DispatchParameters parameters = Arguments({Variant::Reference(&count)});
    Variant result;
    Call(*this, "GetChildCount", parameters, result);
    return count.GetLong();
}

CExtendDataSectionDriver *CExtendDataSectionDriver::SelectDataSection(std::int32_t id)
{
    Variant section;
    DispatchParameters parameters = Arguments({Variant::FromLong(id), Variant::Reference(&section)});
    Variant result;
    Call(*this, "SelectDataSection", parameters, result);
    return Wrap<CExtendDataSectionDriver>(TakeObject(section));
}

std::int32_t CDebuggerDriver::CreateNewDebuggerView(const std::string &text, automation::IDispatch *parser)
{
    m_viewID = 0;
    const RefPtr<CDebugTargetDriver> target = AdoptRef(CreateDebugTargetDriver());
    if (!target)
        return 0;
    target->SetParser(parser);
    DispatchParameters parameters = Arguments({Text(text), Variant::FromDispatch(target->GetDispatch())});
    Variant result;
    const HRESULT code = Call(*this, "CreateNewDebuggerView", parameters, result);
    if ((code == 0 || code == 1) && result.Type() == automation::VT_I4)
        m_viewID = result.GetLong();
    return m_viewID;
}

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
    return (code == 0 || code == 1) && result.Type() == automation::VT_I2 ? result.GetShort() : 0;
}

HRESULT CDebuggerDriver::AddErrorMessage(const std::string &first, const std::string &second, CExtendData *object)
{
    int number = 0;
    if (CExtendDataSection *general = object != nullptr ? object->GetGeneralSection(0) : nullptr)
    {
        const int path[] = {85050, 51051};
        if (general->GetIntByIdPath(number, path) < 0)
            number = 0;
    }
    DispatchParameters parameters =
        Arguments({Variant::FromLong(m_viewID), Text(first), Text(second), Variant::FromLong(number)});
    Variant result;
    return Call(*this, "AddErrorMessage", parameters, result);
}
