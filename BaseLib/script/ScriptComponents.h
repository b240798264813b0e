#pragma once

// The in-process components that script-visible functions and variables are made of: a function object
// and a variable object that forward every call from a script to the sink connected to them, and the
// object-creation component that reaches the component registry. They are entries of the component
// registry under their class ids, as the outside components they stand for were.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/Variant.h"

#include <atomic>
#include <cstdint>

namespace script
{

inline constexpr automation::Guid CLSID_MultyParamFunct{
    0x436A1148, 0x8656, 0x11D4, {0xBE, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid IID_IMultyParamFunct{
    0x436A1147, 0x8656, 0x11D4, {0xBE, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid DIID_MultyParamFunctEvents{
    0x436A1149, 0x8656, 0x11D4, {0xBE, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid CLSID_Variable{
    0x92519696, 0x8CC2, 0x11D4, {0xBE, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid IID_IVariable{
    0x92519695, 0x8CC2, 0x11D4, {0xBE, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid DIID_VariableEvents{
    0x92519697, 0x8CC2, 0x11D4, {0xBE, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid CLSID_CreateObject{
    0xC395BB22, 0x8C91, 0x11D4, {0xBE, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr automation::Guid IID_ICreateObject{
    0xC395BB21, 0x8C91, 0x11D4, {0xBE, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// The connection-point container of these components: one connection point per object, for its
// events interface.
inline constexpr automation::Guid IID_IEventSource{
    0x7A3C0E01, 0x5B2D, 0x4C1E, {0x9A, 0x11, 0x2F, 0x6D, 0x30, 0x41, 0x55, 0x01}};

// What a connected sink receives: the call's arguments (the last script argument first), the kind
// of call, the exception record and the result.
struct EventCall
{
    std::uint16_t flags = 0;
    automation::Variant *arguments = nullptr;
    unsigned count = 0;
    automation::ExceptionInfo *exception = nullptr;
    automation::Variant *result = nullptr;
};

class IScriptEventSink : public automation::IUnknown
{
public:
    virtual automation::HRESULT Fire(const EventCall &call) = 0;

protected:
    ~IScriptEventSink() = default;
};

class IEventSource : public automation::IUnknown
{
public:
    // Connects a sink for the events interface; the cookie names the connection. CONNECT_E_NOCONNECTION
    // style failures are E_FAIL.
    virtual automation::HRESULT Advise(const automation::Guid &eventsInterface, IScriptEventSink *sink,
                                       std::uint32_t *cookie) = 0;
    virtual automation::HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IEventSource() = default;
};

// Registers those of the three components the process's component registry does not hold yet.
void RegisterScriptComponents();

} // namespace script
