#pragma once

// What an automation object tells about its members: a plain type description with its variables (name,
// type), its functions (name and parameter names, return and parameter types) and the types it implements
// by reference handle. An object hands it out through IDispatch::GetTypeInfo or, as a class, through
// IProvideClassInfo.

#include "BaseLib/Core/Automation.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace automation
{

inline constexpr Guid IID_IProvideClassInfo{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct VariableDescription
{
    std::u16string name;
    std::uint16_t type = 0;
};

struct FunctionDescription
{
    // The function's name, then its parameters' names.
    std::vector<std::u16string> names;
    std::uint16_t returnType = 0;
    std::vector<std::uint16_t> parameterTypes;
};

class TypeInfo : public IUnknown
{
public:
    TypeInfo() = default;
    TypeInfo(const TypeInfo &) = delete;
    TypeInfo &operator=(const TypeInfo &) = delete;

    HRESULT QueryInterface(const Guid &iid, void **object) override;
    std::int32_t AddRef() override { return ++m_references; }
    std::int32_t Release() override;

    // E_INVALIDARG past the last index.
    HRESULT GetVarDesc(unsigned index, VariableDescription &description) const;
    HRESULT GetFuncDesc(unsigned index, FunctionDescription &description) const;
    // At most maxNames of the function's names.
    HRESULT GetNames(unsigned index, unsigned maxNames, std::vector<std::u16string> &names) const;
    HRESULT GetRefTypeOfImplType(unsigned index, std::int32_t &handle) const;
    // One reference for the caller.
    HRESULT GetRefTypeInfo(std::int32_t handle, TypeInfo **info) const;

    std::vector<VariableDescription> variables;
    std::vector<FunctionDescription> functions;
    // Reference handle and type; the description holds one reference of each type.
    std::vector<std::pair<std::int32_t, TypeInfo *>> implementedTypes;

protected:
    virtual ~TypeInfo();

private:
    std::atomic<std::int32_t> m_references{1};
};

class IProvideClassInfo : public IUnknown
{
public:
    // The class's type description with one reference for the caller.
    virtual HRESULT GetClassInfo(TypeInfo **info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

} // namespace automation
