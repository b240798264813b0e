/*
 * Counts references to the object and answers the automation calls with fixed codes. A successful
 * QueryInterface adds a reference that the caller has to release, and the Release that brings the
 * count to zero deletes the object.
 */
#include "BaseLib/Core/PlainDispatch.h"

automation::HRESULT CPlainDispatch::QueryInterface(const automation::Guid &iid, void **object)
{
    if (object == nullptr)
        return automation::E_NOINTERFACE;
    if (iid == automation::IID_IUnknown || iid == automation::IID_IDispatch)
    {
        AddRef();
        *object = static_cast<automation::IDispatch *>(this);
        return automation::S_OK;
    }
    *object = nullptr;
    return automation::E_NOINTERFACE;
}

std::int32_t CPlainDispatch::AddRef()
{
    // The count starts at zero, so the first AddRef makes it 1 and the matching Release destroys
    // the object.
    return ++m_referenceCount;
}

std::int32_t CPlainDispatch::Release()
{
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    const std::int32_t count = --m_referenceCount;
    if (count == 0)
        delete this;
    return count;
}

automation::HRESULT CPlainDispatch::GetTypeInfoCount(unsigned *)
{
    return automation::E_NOTIMPL;
}

automation::HRESULT CPlainDispatch::GetTypeInfo(unsigned, automation::LocaleId, void **)
{
    return automation::E_NOTIMPL;
}

automation::HRESULT CPlainDispatch::GetIDsOfNames(const automation::Guid &, const char16_t *const *, unsigned,
                                                  automation::LocaleId, automation::DispatchId *)
{
    return automation::S_OK;
}

automation::HRESULT CPlainDispatch::Invoke(automation::DispatchId, const automation::Guid &, automation::LocaleId,
                                           std::uint16_t, automation::DispatchParameters *, automation::Variant *,
                                           automation::ExceptionInfo *, unsigned *)
{
    return automation::S_OK;
}
