/*
 * Drives an automation object by member name: each call turns the name into a member id and then
 * invokes that id. CallMethod passes the object's own codes through, while the property calls go
 * through FindMember and reduce every outcome to 0 or -1. LoadTypeInfo needs an attached object
 * and fills the member lists that GetMemberAt and GetMethodAt read. The object, its type
 * descriptions and those lists share one lifetime, which ends in Detach.
 */
#include "BaseLib/Core/DispatchDriver.h"

#include "BaseLib/Core/ComponentRegistry.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/TypeInformation.h"
#include "Platform/CodePage.h"

namespace
{

using automation::HRESULT;

std::u16string Wide(const std::string &text)
{
    std::u16string wide;
    platform::AnsiToUtf16(text, wide);
    return wide;
}

std::string Narrow(const std::u16string &text)
{
    std::string narrow;
    platform::Utf16ToAnsi(text, narrow);
    return narrow;
}

// The names of the failures of a property write that are reported by name.
const char *DispatchErrorName(HRESULT code)
{
    // The cast lets the code be compared with unsigned literals whose top bit is set.
    switch (static_cast<std::uint32_t>(code))
    {
    case 0x80020001u:
        return "DISP_E_UNKNOWNINTERFACE";
    case 0x80020003u:
        return "DISP_E_MEMBERNOTFOUND";
    case 0x80020004u:
        return "DISP_E_PARAMNOTFOUND";
    case 0x80020005u:
        return "DISP_E_TYPEMISMATCH";
    case 0x80020007u:
        return "DISP_E_NONAMEDARGS";
    case 0x80020008u:
        return "DISP_E_BADVARTYPE";
    case 0x80020009u:
        return "DISP_E_EXCEPTION";
    case 0x8002000Au:
        return "DISP_E_OVERFLOW";
    case 0x8002000Cu:
        return "DISP_E_UNKNOWNLCID";
    case 0x8002000Eu:
        return "DISP_E_BADPARAMCOUNT";
    case 0x8002000Fu:
        return "DISP_E_PARAMNOTOPTIONAL";
    // Null tells SetProperty to leave the error message as it was.
    default:
        return nullptr;
    }
}

// Accepts hex digits of either case in groups of 8, 4, 4, 4 and 12. On false the guid may already
// be partly written, so callers must not use it.
bool ParseGuid(const std::string &text, automation::Guid &guid)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    auto hex = [&](std::size_t at, std::size_t digits, std::uint64_t &value) {
        value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
        {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            // Each digit shifts the value by four bits: "1F" gives 1 * 16 + 15 = 31. At most eight
            // digits are read per call, so 64 bits cannot overflow.
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        return true;
    };
    std::uint64_t value = 0;
    if (!hex(0, 8, value))
        return false;
    guid.data1 = static_cast<std::uint32_t>(value);
    if (!hex(9, 4, value))
        return false;
    guid.data2 = static_cast<std::uint16_t>(value);
    if (!hex(14, 4, value))
        return false;
    guid.data3 = static_cast<std::uint16_t>(value);
    // Offsets of the last eight bytes in the text; the step from 21 to 24 jumps the dash at 23.
    const std::size_t bytes[] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i)
    {
        if (!hex(bytes[i], 2, value))
            return false;
        guid.data4[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

} // namespace

CDispatchDriver::CDispatchDriver(automation::IDispatch *object)
{
    Attach(object);
}

CDispatchDriver::~CDispatchDriver()
{
    Detach();
}

void CDispatchDriver::Attach(automation::IDispatch *object)
{
    if (object != nullptr)
        object->AddRef();
    // This also drops the type descriptions and member lists of the previous object, so
    // LoadTypeInfo has to run again before the lists describe the new one.
    Detach();
    m_object = object;
}

// Clearing the pointers after the releases makes a repeated call harmless, as when the destructor
// follows an explicit Detach. Pointers handed out by GetMemberAt and GetMethodAt are invalid
// afterwards.
void CDispatchDriver::Detach()
{
    if (m_object != nullptr)
        m_object->Release();
    if (m_typeInfo != nullptr)
        m_typeInfo->Release();
    if (m_implementedTypeInfo != nullptr)
        m_implementedTypeInfo->Release();
    m_object = nullptr;
    m_typeInfo = nullptr;
    m_implementedTypeInfo = nullptr;
    m_methods.clear();
    m_properties.clear();
}

// Uses the object without a null check, so callers test it first. The wide text is a named local
// because the name array points into it during the call.
HRESULT CDispatchDriver::Resolve(const std::string &name, automation::DispatchId &member)
{
    member = 0;
    const std::u16string wide = Wide(name);
    const char16_t *names[] = {wide.c_str()};
    return m_object->GetIDsOfNames(automation::IID_NULL, names, 1, kSystemLocale, &member);
}

HRESULT CDispatchDriver::CallMethod(const std::string &name, automation::DispatchParameters *parameters,
                                    automation::Variant *result, automation::ExceptionInfo *exception,
                                    unsigned *argumentError)
{
    if (m_object == nullptr)
        return -1;
    automation::DispatchId member = 0;
    // The name is looked up again on every call; no ids are cached.
    const HRESULT resolved = Resolve(name, member);
    if (automation::Failed(resolved))
    {
        SetErrorMessage(FormatText("接口中不存在要调用的方法（%s）", name.c_str()));
        return resolved;
    }
    // Stands in for a null parameter block, so the object receives an empty argument list instead
    // of a null pointer.
    automation::DispatchParameters none;
    return m_object->Invoke(member, automation::IID_NULL, kSystemLocale, automation::DISPATCH_METHOD,
                            parameters != nullptr ? parameters : &none, result, exception, argumentError);
}

// For callers that need only the answer and the result: exception details and the argument index
// go into locals and are dropped.
HRESULT CDispatchDriver::CallMethodNoArgs(const std::string &name, automation::Variant *result)
{
    automation::DispatchParameters parameters;
    automation::ExceptionInfo exception;
    unsigned argumentError = static_cast<unsigned>(-1);
    return CallMethod(name, &parameters, result, &exception, &argumentError);
}

std::int32_t CDispatchDriver::FindMember(const std::string &name, std::int32_t &member)
{
    member = 0;
    if (m_object == nullptr)
        return -1;
    automation::DispatchId id = 0;
    // Id 0 is the automation default member, and it is refused here for property access.
    // CallMethod resolves names itself and does invoke id 0.
    if (automation::Failed(Resolve(name, id)) || id == 0)
        return -1;
    member = id;
    return 0;
}

std::int32_t CDispatchDriver::GetProperty(const std::string &name, automation::Variant *value)
{
    std::int32_t member = 0;
    if (FindMember(name, member) != 0)
        return -1;
    automation::DispatchParameters none;
    automation::ExceptionInfo exception;
    unsigned argumentError = static_cast<unsigned>(-1);
    const HRESULT answer = m_object->Invoke(member, automation::IID_NULL, kSystemLocale,
                                            automation::DISPATCH_PROPERTYGET, &none, value, &exception, &argumentError);
    // Only S_OK counts; another success code such as S_FALSE is reported as -1 too.
    return answer == automation::S_OK ? 0 : -1;
}

std::int32_t CDispatchDriver::SetProperty(const std::string &name, const automation::Variant &value)
{
    std::int32_t member = 0;
    if (FindMember(name, member) != 0)
        return -1;
    automation::DispatchParameters parameters;
    parameters.arguments.push_back(value);
    // Automation expects the new value of a property write as an argument named
    // DISPID_PROPERTYPUT; a plain positional argument would not mark it as the value.
    parameters.namedArguments.push_back(automation::DISPID_PROPERTYPUT);
    automation::ExceptionInfo exception;
    unsigned argumentError = static_cast<unsigned>(-1);
    const HRESULT answer = m_object->Invoke(member, automation::IID_NULL, kSystemLocale,
                                            automation::DISPATCH_PROPERTYPUT, &parameters, nullptr, &exception,
                                            &argumentError);
    if (answer == automation::S_OK)
        return 0;
    // Only codes with a known name replace the error message; other failures just return -1.
    if (const char *errorName = DispatchErrorName(answer))
        SetErrorMessage(errorName);
    return -1;
}

// Prefers the class description offered through IProvideClassInfo and walks the interfaces the
// class implements. An object without that interface is asked for its own type description, and
// the answer is -1 when it has none.
std::int32_t CDispatchDriver::LoadTypeInfo()
{
    if (m_object == nullptr)
        return -1;
    std::int32_t result = 0;
    void *provider = nullptr;
    if (automation::Failed(m_object->QueryInterface(automation::IID_IProvideClassInfo, &provider)) ||
        provider == nullptr)
    {
        void *info = nullptr;
        if (automation::Failed(m_object->GetTypeInfo(0, 0, &info)) || info == nullptr)
            result = -1;
        else
            m_typeInfo = static_cast<automation::TypeInfo *>(info);
    }
    else
    {
        auto *classInfoProvider = static_cast<automation::IProvideClassInfo *>(provider);
        automation::TypeInfo *classInfo = nullptr;
        if (automation::Succeeded(classInfoProvider->GetClassInfo(&classInfo)) && classInfo != nullptr)
        {
            std::int32_t handle = 0;
            // The walk has no count to go by and ends at the first index the class description
            // refuses. An interface whose description cannot be fetched is skipped.
            for (unsigned index = 0; automation::Succeeded(classInfo->GetRefTypeOfImplType(index, handle)); ++index)
            {
                automation::TypeInfo *type = nullptr;
                if (automation::Failed(classInfo->GetRefTypeInfo(handle, &type)) || type == nullptr)
                    continue;
                // Handle 100 goes to one slot and every other handle to the second. A later
                // interface replaces an earlier one in the same slot, so the last one fetched
                // stays, and only m_typeInfo feeds the member lists.
                automation::TypeInfo *&slot = handle == 100 ? m_implementedTypeInfo : m_typeInfo;
                if (slot != nullptr)
                    slot->Release();
                slot = type;
            }
            classInfo->Release();
        }
        classInfoProvider->Release();
    }
    ReadMembers();
    return result;
}

// Variables of the description become properties and functions become methods, each list read
// until an index fails. Entries without a name are left out, so positions in the lists can differ
// from the description's indexes.
void CDispatchDriver::ReadMembers()
{
    if (m_typeInfo == nullptr)
        return;
    automation::VariableDescription variable;
    for (unsigned index = 0; automation::Succeeded(m_typeInfo->GetVarDesc(index, variable)); ++index)
    {
        if (!variable.name.empty())
            m_properties.push_back({Narrow(variable.name), variable.type});
    }
    automation::FunctionDescription function;
    for (unsigned index = 0; automation::Succeeded(m_typeInfo->GetFuncDesc(index, function)); ++index)
    {
        std::vector<std::u16string> names;
        // One name for the method and one per parameter: three parameters ask for 4 names, and 99
        // or more ask for 100.
        const unsigned wanted =
            std::min<unsigned>(static_cast<unsigned>(function.parameterTypes.size()) + 1, kMaxNames);
        if (automation::Failed(m_typeInfo->GetNames(index, wanted, names)) || names.empty())
            continue;
        CMethodInfo method{Narrow(names[0]), function.returnType, {}};
        // Name 0 is the method itself, so name k belongs to parameter type k - 1. A name beyond
        // the known types gets type 0.
        for (std::size_t k = 1; k < names.size(); ++k)
            method.parameters.push_back(
                {Narrow(names[k]), k - 1 < function.parameterTypes.size() ? function.parameterTypes[k - 1]
                                                                            : std::uint16_t{0}});
        m_methods.push_back(std::move(method));
    }
}

const CPropertyInfo *CDispatchDriver::GetMemberAt(std::int32_t index) const
{
    return index >= 0 && index < GetMemberCount() ? &m_properties[static_cast<std::size_t>(index)] : nullptr;
}

const CMethodInfo *CDispatchDriver::GetMethodAt(std::int32_t index) const
{
    return index >= 0 && index < GetMethodCount() ? &m_methods[static_cast<std::size_t>(index)] : nullptr;
}

CDispatchDriver *CreateDispatchDriver(const std::string &classID, const std::string &interfaceID)
{
    automation::Guid classGuid;
    automation::Guid interfaceGuid;
    if (!ParseGuid(classID, classGuid) || !ParseGuid(interfaceID, interfaceGuid))
        return nullptr;
    return CreateDispatchDriverFromGuids(classGuid, interfaceGuid);
}

CDispatchDriver *CreateDispatchDriverFromGuids(const automation::Guid &classID, const automation::Guid &interfaceID)
{
    void *object = nullptr;
    const HRESULT created =
        automation::ComponentRegistry::Global().Create(automation::GuidToText(classID), interfaceID, &object);
    if (created != automation::S_OK || object == nullptr)
        return nullptr;
    // The pointer is used as IDispatch whatever interface was asked for, so the interface id must
    // name one that derives from IDispatch.
    auto *dispatch = static_cast<automation::IDispatch *>(object);
    auto *driver = new CDispatchDriver(dispatch);
    // The driver's constructor took its own reference, so the one from the creation is given back
    // and the driver alone keeps the component alive.
    dispatch->Release();
    return driver;
}
