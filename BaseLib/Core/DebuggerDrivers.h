#pragma once

// Late-bound drivers of the debugger component, the debug-target component and the data-section
// component, each made from its registered class id. Nothing in the framework starts a debugger today;
// the drivers are the way to one.

#include "BaseLib/Core/DispatchDriver.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtendData;
class CExtendDataSectionDriver;

class CDebugTargetDriver : public CDispatchDriver
{
public:
    using CDispatchDriver::CDispatchDriver;
    automation::HRESULT SetParser(automation::IDispatch *parser);
    // The target's control format as a section driver (one reference for the caller), or null.
    CExtendDataSectionDriver *GetControlFormat();
    automation::HRESULT ContinueDebug(std::int32_t number);
};

class CExtendDataSectionDriver : public CDispatchDriver
{
public:
    using CDispatchDriver::CDispatchDriver;
    // The section travels in a carrier made for the call.
    automation::HRESULT SetExtendDataSection(CExtendData *section);
    // The simple values in four forms: text, 32-bit integer, byte, and a truth value sent as its low byte.
    // A value is taken back when the call answers 0 or 1 and the component left the form's type.
    automation::HRESULT GetSimpleData(std::int32_t id, std::string &value);
    automation::HRESULT GetSimpleData(std::int32_t id, std::int32_t &value);
    automation::HRESULT GetSimpleData(std::int32_t id, std::uint8_t &value);
    automation::HRESULT GetSimpleFlag(std::int32_t id, std::int32_t &flag);
    automation::HRESULT SetSimpleData(std::int32_t id, const std::string &value);
    automation::HRESULT SetSimpleData(std::int32_t id, std::int32_t value);
    automation::HRESULT SetSimpleData(std::int32_t id, std::uint8_t value);
    automation::HRESULT SetSimpleFlag(std::int32_t id, std::int32_t flag);
    automation::HRESULT GetChildDataValue(std::int32_t index, std::string &text);
    automation::HRESULT SetChildDataValue(std::int32_t index, const std::string &value);
    automation::HRESULT SetChildDataValue(std::int32_t index, std::int32_t value);
    automation::HRESULT SetChildDataValue(std::int32_t index, std::uint8_t value);
    automation::HRESULT SetChildDataFlag(std::int32_t index, std::int32_t flag);
    std::int32_t GetChildCount();
    // -1 when the component gives no answer.
    std::int32_t GetChildDataType(std::int32_t index);
    std::int32_t IsDataSection(std::int32_t index);
    // Drivers on sections of the component (one reference for the caller), or null when no object came.
    CExtendDataSectionDriver *SelectDataSection(std::int32_t id);
    CExtendDataSectionDriver *GetChildDataSection(std::int32_t index);
    CExtendDataSectionDriver *AddExtendDataSection(std::int32_t id);
    CExtendDataSectionDriver *GetChildUserDataSection(std::int32_t number, std::int16_t smallNumber);

private:
    automation::HRESULT Exchange(const char *method, std::int32_t key, automation::Variant &value);
    CExtendDataSectionDriver *SectionCall(const char *method, std::vector<automation::Variant> arguments);
};

class CDebuggerDriver : public CDispatchDriver
{
public:
    using CDispatchDriver::CDispatchDriver;
    // Opens a view for the parser through a new debug target; the view id, also kept (0 when none came).
    std::int32_t CreateNewDebuggerView(const std::string &text, automation::IDispatch *parser);
    // -1 when no data-section component can be made.
    automation::HRESULT GotoBreakpoint(CExtendData *section);
    std::int32_t GetDebugOperation();
    // The number sent is the object's DebugSection item 51051 when its general section exists, else 0.
    automation::HRESULT AddErrorMessage(const std::string &first, const std::string &second, CExtendData *object);
    std::int32_t GetDebugViewID() const { return m_viewID; }

private:
    std::int32_t m_viewID = 0;
};

CDebuggerDriver *CreateDebuggerDriver();
CDebugTargetDriver *CreateDebugTargetDriver();
CExtendDataSectionDriver *CreateExtendDataSectionDriver();
