/*
 * Gives a class the IUnknown and IDispatch methods over a reference count kept in the object
 * itself. A new object has no references; holders call AddRef and Release, and the last Release
 * deletes it through the virtual destructor, so it has to live on the heap.
 */
#pragma once

#include "BaseLib/Core/Automation.h"

#include <atomic>
#include <cstdint>

// IUnknown and IDispatch of an object that answers no automation calls.
class CPlainDispatch : public automation::IDispatch
{
public:
    CPlainDispatch() = default;
    // The count belongs to the holders of one object, so a copy must not take it over.
    CPlainDispatch(const CPlainDispatch &) = delete;
    CPlainDispatch &operator=(const CPlainDispatch &) = delete;
    virtual ~CPlainDispatch() = default;

    automation::HRESULT QueryInterface(const automation::Guid &iid, void **object) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;
    automation::HRESULT GetTypeInfoCount(unsigned *count) override;
    automation::HRESULT GetTypeInfo(unsigned index, automation::LocaleId locale, void **typeInfo) override;
    automation::HRESULT GetIDsOfNames(const automation::Guid &iid, const char16_t *const *names, unsigned count,
                                      automation::LocaleId locale, automation::DispatchId *ids) override;
    automation::HRESULT Invoke(automation::DispatchId member, const automation::Guid &iid,
                               automation::LocaleId locale, std::uint16_t flags,
                               automation::DispatchParameters *parameters, automation::Variant *result,
                               automation::ExceptionInfo *exception, unsigned *argumentError) override;

private:
    // Atomic, so that holders on different threads can count at once.
    std::atomic<std::int32_t> m_referenceCount{0};
};
