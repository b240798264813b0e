#pragma once

// CDispatchDriver drives one automation object late-bound, by member name: methods, property reads and
// writes, and the lists of its members from its type description. Typed drivers derive from it.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace automation
{
class TypeInfo;
}

struct CParamInfo
{
    std::string name;
    std::uint16_t type = 0;
};

struct CMethodInfo
{
    std::string name;
    std::uint16_t resultType = 0;
    std::vector<CParamInfo> parameters;
};

struct CPropertyInfo
{
    std::string name;
    std::uint16_t type = 0;
};

class CDispatchDriver : public CBase
{
public:
    static constexpr automation::LocaleId kSystemLocale = 2048;
    // The names of a method and its parameters listed at most.
    static constexpr unsigned kMaxNames = 100;

    CDispatchDriver() = default;
    explicit CDispatchDriver(automation::IDispatch *object);
    ~CDispatchDriver() override;

    // Takes the new object's reference before dropping what was held, so attaching the same object is safe.
    void Attach(automation::IDispatch *object);
    void Detach();
    automation::IDispatch *GetDispatch() const { return m_object; }

    // The object's answer, or -1 without an object; an unknown name sets "接口中不存在要调用的方法（%s）".
    automation::HRESULT CallMethod(const std::string &name, automation::DispatchParameters *parameters,
                                   automation::Variant *result, automation::ExceptionInfo *exception,
                                   unsigned *argumentError);
    automation::HRESULT CallMethodNoArgs(const std::string &name, automation::Variant *result);
    // 0 with the member id, -1 when the name is unknown or its id is 0.
    std::int32_t FindMember(const std::string &name, std::int32_t &member);
    std::int32_t GetProperty(const std::string &name, automation::Variant *value);
    std::int32_t SetProperty(const std::string &name, const automation::Variant &value);

    std::int32_t LoadTypeInfo();
    std::int32_t GetMemberCount() const { return static_cast<std::int32_t>(m_properties.size()); }
    // Borrowed; null out of range.
    const CPropertyInfo *GetMemberAt(std::int32_t index) const;
    const CMethodInfo *GetMethodAt(std::int32_t index) const;
    std::int32_t GetMethodCount() const { return static_cast<std::int32_t>(m_methods.size()); }

private:
    automation::HRESULT Resolve(const std::string &name, automation::DispatchId &member);
    void ReadMembers();

    automation::IDispatch *m_object = nullptr;
    automation::TypeInfo *m_typeInfo = nullptr;
    automation::TypeInfo *m_implementedTypeInfo = nullptr;
    std::vector<CMethodInfo> m_methods;
    std::vector<CPropertyInfo> m_properties;
};

// A driver (one reference for the caller) for a new component of the class id, asked for the interface id:
// both 36-character GUID texts without braces. Null when either text is not a GUID or the component cannot
// be made.
CDispatchDriver *CreateDispatchDriver(const std::string &classID, const std::string &interfaceID);
// The same from the class and interface ids themselves.
CDispatchDriver *CreateDispatchDriverFromGuids(const automation::Guid &classID, const automation::Guid &interfaceID);
