#pragma once

// Components that the framework creates by class id or program id ("{...}" texts, "Vendor.Thing")
// are entries of this in-process registry, put there by the program that provides them. Creating an
// id nobody registered fails the way creating an unregistered component does.

#include "BaseLib/Core/Automation.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace automation
{

// Makes a new component with one reference for the caller, or null when it cannot.
using ComponentFactory = std::function<IUnknown *()>;

class ComponentRegistry
{
public:
    // The registry of the process.
    static ComponentRegistry &Global();

    // Ids are compared without regard to case; registering an id again replaces its factory.
    void Register(std::string_view id, ComponentFactory factory);
    void Unregister(std::string_view id);
    bool IsRegistered(std::string_view id) const;
    // S_OK with the requested interface (one reference) in object; REGDB_E_CLASSNOTREG for an unknown
    // id, E_FAIL when the factory made nothing, or the component's own QueryInterface answer.
    HRESULT Create(std::string_view id, const Guid &iid, void **object) const;

private:
    struct LessNoCaseId
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, ComponentFactory, LessNoCaseId> m_factories;
};

} // namespace automation
