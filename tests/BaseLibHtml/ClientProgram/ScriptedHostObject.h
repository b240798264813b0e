/*
 * Stands in for an automation object that is called by name. Add appends a name and a function to
 * two parallel lists; GetIDsOfNames turns a name into its position plus one, and Invoke uses that
 * number to find the function. A method has to be added before it is looked up, and ids stay valid
 * because nothing is ever removed. The object counts its own references and deletes itself at
 * zero, so it must be made with new.
 */
#pragma once

// An outside object for the parser tests whose methods are functions by name, as a page's host object
// would answer them; each call gets its arguments as sent (last first).

#include <functional>
#include <string>
#include <vector>

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/Variant.h"

namespace parsertest
{
class ScriptedHostObject : public automation::IDispatch
{
public:
    using Method =
        std::function<automation::HRESULT(std::vector<automation::Variant> &arguments, automation::Variant *result)>;

    virtual ~ScriptedHostObject() = default;
    automation::HRESULT QueryInterface(const automation::Guid &iid, void **object) override
    {
        if (iid == automation::IID_IUnknown || iid == automation::IID_IDispatch)
        {
            AddRef();
            *object = static_cast<automation::IDispatch *>(this);
            return automation::S_OK;
        }
        *object = nullptr;
        return automation::E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++m_references; }
    std::int32_t Release() override
    {
        // The count is copied first because the member is gone after the delete.
        const std::int32_t count = --m_references;
        if (count == 0)
            delete this;
        return count;
    }
    automation::HRESULT GetTypeInfoCount(unsigned *) override { return automation::E_NOTIMPL; }
    automation::HRESULT GetTypeInfo(unsigned, automation::LocaleId, void **) override { return automation::E_NOTIMPL; }
    automation::HRESULT GetIDsOfNames(const automation::Guid &, const char16_t *const *names, unsigned,
                                      automation::LocaleId, automation::DispatchId *ids) override
    {
        // Only the first name asked for is looked up, by exact spelling; of two methods with one
        // name the earlier answers.
        for (std::size_t index = 0; index < m_names.size(); ++index)
            if (m_names[index] == names[0])
            {
                *ids = static_cast<automation::DispatchId>(index + 1);
                return automation::S_OK;
            }
        return automation::DISP_E_UNKNOWNNAME;
    }
    automation::HRESULT Invoke(automation::DispatchId member, const automation::Guid &, automation::LocaleId,
                               std::uint16_t, automation::DispatchParameters *parameters, automation::Variant *result,
                               automation::ExceptionInfo *, unsigned *) override
    {
        // The member must be an id from GetIDsOfNames: id 1 runs m_methods[0].
        return m_methods[static_cast<std::size_t>(member - 1)](parameters->arguments, result);
    }
    void Add(const std::u16string &name, Method method)
    {
        m_names.push_back(name);
        m_methods.push_back(std::move(method));
    }

private:
    std::vector<std::u16string> m_names;
    std::vector<Method> m_methods;
    // The creator holds the first reference and ends it with Release.
    std::int32_t m_references = 1;
};
} // namespace parsertest
