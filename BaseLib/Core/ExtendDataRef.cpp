/*
 * Keeps one counted reference to an extend-data item and hands out borrowed pointers, which stay
 * valid only while this holder or another owner keeps the item.
 */
#include "BaseLib/Core/ExtendDataRef.h"

#include "BaseLib/Core/DataDictionary.h"
#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/ExtendDataSimple.h"

CExtendDataRef::CExtendDataRef(CExtendData *item) : m_item(KeepRef(item)) {}

CExtendDataRef::CExtendDataRef(int id)
{
    if (GetBaseTypeOfID(id) == BaseType::Section)
        m_item = MakeRef<CExtendDataSection>();
    else
        m_item = MakeRef<CExtendDataSimple>();
    m_item->SetID(id);
}

CExtendDataRef::~CExtendDataRef() = default;

void CExtendDataRef::Attach(CExtendData *item)
{
    m_item = KeepRef(item);
}

CExtendDataSection *CExtendDataRef::GetSection() const
{
    // Null for an empty holder as well as for a simple item.
    return m_item != nullptr ? m_item->AsSection() : nullptr;
}

CExtendData *CExtendDataRef::GetSimpleItem() const
{
    return m_item != nullptr ? m_item->AsSimple() : nullptr;
}
