#pragma once

// The automation model the framework's objects speak: interface ids, result codes, the two base
// interfaces and by-name dispatch. Script hosts, late-bound drivers and outside components all talk
// to framework objects through these, in-process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace automation
{

class Variant;

using HRESULT = std::int32_t;
using DispatchId = std::int32_t;
using LocaleId = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

constexpr bool Succeeded(HRESULT result)
{
    return result >= 0;
}
constexpr bool Failed(HRESULT result)
{
    return result < 0;
}

// Member ids and kinds of call.
inline constexpr DispatchId DISPID_UNKNOWN = -1;
inline constexpr DispatchId DISPID_VALUE = 0;
inline constexpr DispatchId DISPID_PROPERTYPUT = -3;
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend constexpr bool operator==(const Guid &, const Guid &) = default;
};

// The registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
std::string GuidToText(const Guid &guid);

inline constexpr Guid IID_NULL{};
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Objects live as long as they hold references and are destroyed only by their last Release.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(const Guid &iid, void **object) = 0;
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Arguments of one call, first argument first, followed by the ids of the named ones (a property
// put names its value DISPID_PROPERTYPUT).
struct DispatchParameters
{
    std::vector<Variant> arguments;
    std::vector<DispatchId> namedArguments;
};

// What a member reports when it answers DISP_E_EXCEPTION.
struct ExceptionInfo
{
    std::int32_t code = 0;
    std::u16string source;
    std::u16string description;
};

class IDispatch : public IUnknown
{
public:
    virtual HRESULT GetTypeInfoCount(unsigned *count) = 0;
    virtual HRESULT GetTypeInfo(unsigned index, LocaleId locale, void **typeInfo) = 0;
    // Names are compared without regard to case.
    virtual HRESULT GetIDsOfNames(const Guid &iid, const char16_t *const *names, unsigned count, LocaleId locale,
                                  DispatchId *ids) = 0;
    virtual HRESULT Invoke(DispatchId member, const Guid &iid, LocaleId locale, std::uint16_t flags,
                           DispatchParameters *parameters, Variant *result, ExceptionInfo *exception,
                           unsigned *argumentError) = 0;

protected:
    ~IDispatch() = default;
};

// Late binding: looks the name up and invokes it. Either call's failure is the answer.
HRESULT InvokeByName(IDispatch *object, std::u16string_view name, std::uint16_t flags, DispatchParameters &parameters,
                     Variant *result, ExceptionInfo *exception = nullptr);

} // namespace automation
