#pragma once

// Late-bound drivers of the debugger component, the debug-target component and the data-section
// component, each made from its registered class id. Nothing in the framework starts a debugger today;
// the drivers are the way to one.

#include "BaseLib/Core/DispatchDriver.h"

#include <cstdint>
#include <string>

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
    automation::HRESULT GetSimpleData(std::int32_t id, std::string &value);
    automation::HRESULT GetSimpleData(std::int32_t id, std::int32_t &value);
    std::int32_t GetChildCount();
    // A driver on the child section of that id (one reference for the caller), or null.
    CExtendDataSectionDriver *SelectDataSection(std::int32_t id);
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
