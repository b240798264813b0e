/*
 * Keeps an ordered list whose pointers each own a reference, so an item stays alive while it is
 * listed. Positions outside the list read as null and are ignored on removal, while writing past
 * the end extends the list.
 */
#include "BaseLib/Core/ExtendDataCollection.h"

#include <vector>

CExtendDataCollection::~CExtendDataCollection() = default;

void CExtendDataCollection::Add(CExtendData *item)
{
    m_items.push_back(KeepRef(item));
}

CExtendData *CExtendDataCollection::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].Get();
}

void CExtendDataCollection::SetAt(int index, CExtendData *item)
{
    if (index < 0)
        return;
    // Setting index 4 in a list of 2 resizes it to 5 and leaves positions 2 and 3 null.
    if (static_cast<std::size_t>(index) >= m_items.size())
        m_items.resize(static_cast<std::size_t>(index) + 1);
    m_items[static_cast<std::size_t>(index)] = KeepRef(item);
}

void CExtendDataCollection::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_items.erase(m_items.begin() + index);
}

void CExtendDataCollection::Remove(CExtendData *item)
{
    std::erase_if(m_items, [item](const auto &held) { return held == item; });
}

void CExtendDataCollection::RemoveAll()
{
    // Emptied before any item goes: an item's destructor may look at the list.
    CExtendDataArray items;
    items.swap(m_items);
}
