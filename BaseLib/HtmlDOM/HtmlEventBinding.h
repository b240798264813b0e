#pragma once

// The record controls and parsers keep of each page event they hooked, so that they can unhook it: the
// element's id (empty for the owner's own element), the event name and the binding's number.

#include "BaseLib/Core/Base.h"

#include <cstdint>
#include <string>
#include <utility>

class CHtmlEventBinding : public CBase
{
public:
    CHtmlEventBinding(std::string elementID, std::string eventName, std::int32_t binding)
        : m_elementID(std::move(elementID)), m_eventName(std::move(eventName)), m_binding(binding)
    {
    }
    const std::string &GetElementID() const { return m_elementID; }
    const std::string &GetEventName() const { return m_eventName; }
    std::int32_t GetBinding() const { return m_binding; }

private:
    std::string m_elementID;
    std::string m_eventName;
    std::int32_t m_binding;
};
