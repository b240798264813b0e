#pragma once

// CTransaction collects the changes one user action makes to the objects of a page so that they are
// confirmed or undone together: commit operations replay in the order recorded, rollback operations from
// the last to the first, child transactions before the parent's own. A transaction released while still
// new rolls back. Used on the page's own thread.

#include "BaseLib/Core/Automation.h"
#include "BaseLib/Core/RefObject.h"
#include "BaseLib/Core/RefPtr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CBase;
class CExtendData;

class CTransactionOperation : public CRefObject
{
public:
    CTransactionOperation(CBase *target, CExtendData *argument, std::int32_t operation);
    ~CTransactionOperation() override;
    void Run();

private:
    RefPtr<CBase> m_target;
    RefPtr<CExtendData> m_argument;
    std::int32_t m_operation;
};

class CTransaction : public automation::IDispatch
{
public:
    // Reference count 0: the creator adds the first reference.
    CTransaction() = default;
    CTransaction(const CTransaction &) = delete;
    CTransaction &operator=(const CTransaction &) = delete;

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

    void AddCommitOperation(CBase *target, CExtendData *argument, std::int32_t operation);
    void AddRollbackOperation(CBase *target, CExtendData *argument, std::int32_t operation);
    // The value goes in a fieldValue item of its own.
    void AddRollbackText(CBase *target, const std::string &text, std::int32_t operation);
    void AddRollbackInt(CBase *target, std::int32_t value, std::int32_t operation);
    // Held by this transaction's child list; the caller gets no reference of its own.
    CTransaction *CreateChild();

    void Commit();
    void Rollback();
    char GetState() const { return m_state; }

protected:
    virtual ~CTransaction();

private:
    using Operations = std::vector<RefPtr<CTransactionOperation>>;

    Operations m_commitOperations;
    Operations m_rollbackOperations;
    std::vector<CTransaction *> m_children;
    char m_state = 'N';
    std::atomic<std::int32_t> m_referenceCount{0};
};
