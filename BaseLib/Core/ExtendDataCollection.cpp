#include "BaseLib/Core/ExtendDataCollection.h"

#include <algorithm>

CExtendDataCollection::~CExtendDataCollection()
{
    RemoveAll();
}

void CExtendDataCollection::Add(CExtendData *item)
{
    m_items.push_back(item);
    if (item != nullptr)
        item->AddRef();
}

CExtendData *CExtendDataCollection::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

void CExtendDataCollection::SetAt(int index, CExtendData *item)
{
    if (index < 0)
        return;
    if (static_cast<std::size_t>(index) >= m_items.size())
        m_items.resize(static_cast<std::size_t>(index) + 1, nullptr);
    if (item != nullptr)
        item->AddRef();
    CExtendData *old = m_items[static_cast<std::size_t>(index)];
    m_items[static_cast<std::size_t>(index)] = item;
    if (old != nullptr)
        old->Release();
}

void CExtendDataCollection::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    CExtendData *old = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    if (old != nullptr)
        old->Release();
}

void CExtendDataCollection::Remove(CExtendData *item)
{
    auto end = std::remove(m_items.begin(), m_items.end(), item);
    const auto count = m_items.end() - end;
    m_items.erase(end, m_items.end());
    if (item != nullptr)
    {
        for (auto i = decltype(count){0}; i < count; ++i)
            item->Release();
    }
}

void CExtendDataCollection::RemoveAll()
{
    CExtendDataArray items;
    items.swap(m_items);
    CExtendData::ReleaseAll(items);
}
