#pragma once

// Named script methods chosen from a table by name (without case) instead of one comparison after another.

#include "BaseLib/Core/NoCaseCompare.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

class CBase;
class CExtendData;

// The arguments of one InvokeMethod call, passed on whole to the method chosen.
struct ScriptMethodCall
{
    CBase *caller;
    const std::string &methodName;
    CExtendData *parameters;
    CExtendData *flowParameters;
    CExtendData *localVariables;
    std::int32_t flag;
    CBase *runningFlow;

    bool Is(std::string_view name) const { return EqualsNoCase(methodName, name); }
};

template <class Self> class ScriptMethodTable
{
public:
    using Method = std::int32_t (Self::*)(const ScriptMethodCall &call);

    ScriptMethodTable(std::initializer_list<std::pair<const char *, Method>> entries)
    {
        for (const auto &[name, method] : entries)
            m_methods.emplace(name, method);
    }

    // The method of the name, or null when the table has none.
    Method Find(std::string_view name) const
    {
        const auto found = m_methods.find(name);
        return found != m_methods.end() ? found->second : nullptr;
    }

private:
    std::map<std::string, Method, LessNoCase> m_methods;
};
