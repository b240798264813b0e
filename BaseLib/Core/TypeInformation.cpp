/*
 * Answers lookups in a type description by index or handle and manages its lifetime by reference
 * count. The count starts at 1 for the creator, and the last Release deletes the object, which in
 * turn releases the types it implements. Index lookups check the range before they touch a vector.
 */
#include "BaseLib/Core/TypeInformation.h"

namespace automation
{

TypeInfo::~TypeInfo()
{
    for (auto &[handle, type] : implementedTypes)
        type->Release();
}

HRESULT TypeInfo::QueryInterface(const Guid &iid, void **object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown)
    {
        AddRef();
        *object = static_cast<IUnknown *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::int32_t TypeInfo::Release()
{
    // The new count is kept in a local because the member no longer exists after the delete.
    const std::int32_t count = --m_references;
    if (count == 0)
        delete this;
    return count;
}

HRESULT TypeInfo::GetVarDesc(unsigned index, VariableDescription &description) const
{
    if (index >= variables.size())
        return E_INVALIDARG;
    description = variables[index];
    return S_OK;
}

HRESULT TypeInfo::GetFuncDesc(unsigned index, FunctionDescription &description) const
{
    if (index >= functions.size())
        return E_INVALIDARG;
    description = functions[index];
    return S_OK;
}

HRESULT TypeInfo::GetNames(unsigned index, unsigned maxNames, std::vector<std::u16string> &names) const
{
    names.clear();
    if (index >= functions.size())
        return E_INVALIDARG;
    const std::vector<std::u16string> &all = functions[index].names;
    // With maxNames 2 and three stored names, the function's name and its first parameter's name
    // are returned.
    names.assign(all.begin(), all.begin() + std::min<std::size_t>(maxNames, all.size()));
    return S_OK;
}

HRESULT TypeInfo::GetRefTypeOfImplType(unsigned index, std::int32_t &handle) const
{
    if (index >= implementedTypes.size())
        return E_INVALIDARG;
    handle = implementedTypes[index].first;
    return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(std::int32_t handle, TypeInfo **info) const
{
    for (const auto &[known, type] : implementedTypes)
    {
        if (known == handle)
        {
            // This reference is the caller's to release; the one held by implementedTypes stays
            // untouched.
            type->AddRef();
            *info = type;
            return S_OK;
        }
    }
    *info = nullptr;
    return E_INVALIDARG;
}

} // namespace automation
