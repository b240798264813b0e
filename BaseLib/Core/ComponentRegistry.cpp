/*
 * Maps component ids to factories in a mutex-guarded table and makes components from them. Create
 * looks the id up and copies its factory under the lock, calls the copy after unlocking, then asks
 * the new component for the wanted interface.
 */
#include "BaseLib/Core/ComponentRegistry.h"

#include "BaseLib/Core/NoCaseCompare.h"

#include <utility>

namespace automation
{

bool ComponentRegistry::LessNoCaseId::operator()(std::string_view a, std::string_view b) const
{
    return CompareNoCase(a, b) < 0;
}

ComponentRegistry &ComponentRegistry::Global()
{
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Register(std::string_view id, ComponentFactory factory)
{
    std::lock_guard lock(m_mutex);
    // Replacing a factory keeps the spelling of the id registered first, since only the mapped
    // value is assigned.
    m_factories.insert_or_assign(std::string(id), std::move(factory));
}

void ComponentRegistry::Unregister(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_factories.find(id);
    if (found != m_factories.end())
        m_factories.erase(found);
}

bool ComponentRegistry::IsRegistered(std::string_view id) const
{
    std::lock_guard lock(m_mutex);
    return m_factories.find(id) != m_factories.end();
}

HRESULT ComponentRegistry::Create(std::string_view id, const Guid &iid, void **object) const
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    ComponentFactory factory;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_factories.find(id);
        if (found == m_factories.end())
            return REGDB_E_CLASSNOTREG;
        factory = found->second;
    }
    // The factory runs outside the lock: a component may create others while it is being made.
    IUnknown *component = factory ? factory() : nullptr;
    if (component == nullptr)
        return E_FAIL;
    HRESULT result = component->QueryInterface(iid, object);
    // Drops the factory's reference: on success the caller holds the one QueryInterface added, on
    // failure nothing here keeps the component.
    component->Release();
    return result;
}

} // namespace automation
