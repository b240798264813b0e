/*
 * Keeps the carried item referenced until another replaces it or the carrier is destroyed.
 */
#include "BaseLib/Core/ExtendDataDispatch.h"

#include "BaseLib/Core/ExtendData.h"

CExtendDataDispatch::~CExtendDataDispatch() = default;

void CExtendDataDispatch::SetData(CExtendData *item)
{
    m_item = KeepRef(item);
}

int CExtendDataDispatch::GetDataID() const
{
    return m_item ? m_item->GetID() : 0;
}

void DeleteCarriers(std::vector<CExtendDataDispatch *> &carriers)
{
    // Each pointer must be non-null and own one reference, which is given up here.
    for (CExtendDataDispatch *carrier : carriers)
        carrier->Release();
    carriers.clear();
}
