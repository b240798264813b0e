#pragma once

// CTransaction collects the changes one user action makes to the objects of a page so that they are
// confirmed or undone together: commit operations replay in the order recorded, rollback operations from
// the last to the first, child transactions before the parent's own. A transaction released while still
// new rolls back. Used on the page's own thread.

#include "BaseLib/Core/PlainDispatch.h"
#include "BaseLib/Core/RefObject.h"
#include "BaseLib/Core/RefPtr.h"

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

class CTransaction : public CPlainDispatch
{
public:
    // Reference count 0: the creator adds the first reference.
    CTransaction() = default;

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
    ~CTransaction() override;

private:
    using Operations = std::vector<RefPtr<CTransactionOperation>>;

    Operations m_commitOperations;
    Operations m_rollbackOperations;
    std::vector<CTransaction *> m_children;
    char m_state = 'N';
};
