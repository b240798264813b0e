#include "BaseLib/Core/BaseArray.h"

#include <utility>

CBaseArray::~CBaseArray()
{
    RemoveAll();
}

std::int32_t CBaseArray::Add(CBase *object)
{
    m_items.push_back(KeepRef(object));
    return GetCount() - 1;
}

CBase *CBaseArray::GetAt(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].Get();
}

void CBaseArray::SetAt(std::int32_t index, CBase *object)
{
    if (index < 0)
        return;
    if (index >= GetCount())
        m_items.resize(static_cast<std::size_t>(index) + 1);
    m_items[static_cast<std::size_t>(index)] = KeepRef(object);
}

void CBaseArray::InsertAt(std::int32_t index, CBase *object)
{
    if (index < 0 || index >= GetCount())
        m_items.push_back(KeepRef(object));
    else
        m_items.insert(m_items.begin() + index, KeepRef(object));
}

void CBaseArray::RemoveAt(std::int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    // Released once it has left the array, so a destructor that looks at the array finds it consistent.
    RefPtr<CBase> object = std::move(m_items[static_cast<std::size_t>(index)]);
    m_items.erase(m_items.begin() + index);
}

void CBaseArray::Remove(CBase *object)
{
    RemoveAt(Find(object));
}

std::int32_t CBaseArray::Find(CBase *object) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == object)
            return static_cast<std::int32_t>(i);
    return -1;
}

void CBaseArray::RemoveAll()
{
    // Entries leave the array before they are released, so a destructor that looks at the array
    // finds it consistent.
    std::vector<RefPtr<CBase>> items = std::move(m_items);
    m_items.clear();
}
