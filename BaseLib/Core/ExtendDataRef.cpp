#include "BaseLib/Core/ExtendDataRef.h"

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSimple.h"

CExtendDataRef::CExtendDataRef(CExtendData *item) : m_item(item)
{
    if (m_item != nullptr)
        m_item->AddRef();
}

CExtendDataRef::CExtendDataRef(int id)
{
    if (GetBaseTypeOfID(id) == BaseType::Section)
        m_item = new CExtendDataSection;
    else
        m_item = new CExtendDataSimple;
    m_item->SetID(id);
}

CExtendDataRef::~CExtendDataRef()
{
    if (m_item != nullptr)
        m_item->Release();
}

void CExtendDataRef::Attach(CExtendData *item)
{
    if (item == m_item)
        return;
    if (item != nullptr)
        item->AddRef();
    CExtendData *old = m_item;
    m_item = item;
    if (old != nullptr)
        old->Release();
}

CExtendDataSection *CExtendDataRef::GetSection() const
{
    return m_item != nullptr ? m_item->AsSection() : nullptr;
}

CExtendData *CExtendDataRef::GetSimpleItem() const
{
    return m_item != nullptr ? m_item->AsSimple() : nullptr;
}
