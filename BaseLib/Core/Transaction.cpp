/*
 * Records operations on objects and replays them later, either to confirm or to undo a change.
 * Each entry holds references to its target and argument, so both stay alive until the entry is
 * dropped. The state starts at 'N' and becomes 'C' or 'R' once the matching replay has finished,
 * and the destructor rolls back a transaction that is still 'N'.
 */
#include "BaseLib/Core/Transaction.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/BaseType.h"
#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/ExtendDataSimple.h"

namespace
{
constexpr int kFieldValue = 3015;
}

CTransactionOperation::CTransactionOperation(CBase *target, CExtendData *argument, std::int32_t operation)
    : m_target(KeepRef(target)), m_argument(KeepRef(argument)), m_operation(operation)
{
}

CTransactionOperation::~CTransactionOperation() = default;

void CTransactionOperation::Run()
{
    if (m_target)
        m_target->ExecOperation(m_argument.Get(), m_operation);
}

CTransaction::~CTransaction()
{
    // Must come before the children are released, because Rollback walks m_children and the
    // rollback list.
    if (m_state == 'N')
        Rollback();
    for (CTransaction *child : m_children)
        child->Release();
    m_children.clear();
    m_commitOperations.clear();
    m_rollbackOperations.clear();
}

void CTransaction::AddCommitOperation(CBase *target, CExtendData *argument, std::int32_t operation)
{
    m_commitOperations.push_back(MakeRef<CTransactionOperation>(target, argument, operation));
}

void CTransaction::AddRollbackOperation(CBase *target, CExtendData *argument, std::int32_t operation)
{
    m_rollbackOperations.push_back(MakeRef<CTransactionOperation>(target, argument, operation));
}

void CTransaction::AddRollbackText(CBase *target, const std::string &text, std::int32_t operation)
{
    const RefPtr<CExtendData> value = MakeRef<CExtendDataSimple>();
    value->SetID(kFieldValue);
    value->SetTextValue(text);
    AddRollbackOperation(target, value.Get(), operation);
}

void CTransaction::AddRollbackInt(CBase *target, std::int32_t value, std::int32_t operation)
{
    const RefPtr<CExtendData> item = MakeRef<CExtendDataSimple>();
    item->SetID(kFieldValue);
    item->SetBaseType(BaseType::Int4);
    item->SetIntValue(value);
    AddRollbackOperation(target, item.Get(), operation);
}

CTransaction *CTransaction::CreateChild()
{
    auto *child = new CTransaction();
    // The new object starts with a count of 0; this reference belongs to m_children and is given
    // back in the destructor.
    child->AddRef();
    m_children.push_back(child);
    return child;
}

void CTransaction::Commit()
{
    if (m_state == 'C')
        return;
    for (CTransaction *child : m_children)
        child->Commit();
    for (const RefPtr<CTransactionOperation> &operation : m_commitOperations)
        operation->Run();
    // Set last: if an operation throws, a new transaction stays 'N' and its destructor still rolls
    // back.
    m_state = 'C';
}

void CTransaction::Rollback()
{
    if (m_state == 'R')
        return;
    for (CTransaction *child : m_children)
        child->Rollback();
    // Backwards, so that a value changed from 1 to 2 and then from 2 to 3 gets 2 back first and
    // ends at 1.
    for (auto operation = m_rollbackOperations.rbegin(); operation != m_rollbackOperations.rend(); ++operation)
        (*operation)->Run();
    m_state = 'R';
}
