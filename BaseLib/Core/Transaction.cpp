#include "BaseLib/Core/Transaction.h"

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/DataDictionary.h"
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
    if (m_state == 'N')
        Rollback();
    for (CTransaction *child : m_children)
        child->Release();
    m_children.clear();
    m_commitOperations.clear();
    m_rollbackOperations.clear();
}

automation::HRESULT CTransaction::QueryInterface(const automation::Guid &iid, void **object)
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

std::int32_t CTransaction::AddRef()
{
    return ++m_referenceCount;
}

std::int32_t CTransaction::Release()
{
    const std::int32_t count = --m_referenceCount;
    if (count == 0)
        delete this;
    return count;
}

automation::HRESULT CTransaction::GetTypeInfoCount(unsigned *)
{
    return automation::E_NOTIMPL;
}

automation::HRESULT CTransaction::GetTypeInfo(unsigned, automation::LocaleId, void **)
{
    return automation::E_NOTIMPL;
}

automation::HRESULT CTransaction::GetIDsOfNames(const automation::Guid &, const char16_t *const *, unsigned,
                                                automation::LocaleId, automation::DispatchId *)
{
    return automation::S_OK;
}

automation::HRESULT CTransaction::Invoke(automation::DispatchId, const automation::Guid &, automation::LocaleId,
                                         std::uint16_t, automation::DispatchParameters *, automation::Variant *,
                                         automation::ExceptionInfo *, unsigned *)
{
    return automation::S_OK;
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
    m_state = 'C';
}

void CTransaction::Rollback()
{
    if (m_state == 'R')
        return;
    for (CTransaction *child : m_children)
        child->Rollback();
    for (auto operation = m_rollbackOperations.rbegin(); operation != m_rollbackOperations.rend(); ++operation)
        (*operation)->Run();
    m_state = 'R';
}
