/*
 * Keeps framework objects in order under names that may repeat. Every entry is a CNamedItem
 * holding its own reference to its object, and the array holds the entries. Lookup and removal by
 * name both go through FindIndex, so they agree on which of several equal names is meant.
 */
#include "BaseLib/Core/NamedItem.h"

#include "BaseLib/Core/NoCaseCompare.h"

CNamedItem::CNamedItem(const std::string &name, CBase *object) : m_itemName(name), m_object(KeepRef(object)) {}

CNamedItem::~CNamedItem() = default;

CNamedItemList::~CNamedItemList() = default;

void CNamedItemList::Add(const std::string &name, CBase *object)
{
    InsertAt(-1, name, object);
}

void CNamedItemList::InsertAt(std::int32_t index, const std::string &name, CBase *object)
{
    // The temporary reference ends with this statement, so the entry lives on only through the
    // reference the array takes during the call.
    m_items.InsertAt(index, MakeRef<CNamedItem>(name, object).Get());
}

std::int32_t CNamedItemList::GetAt(std::int32_t index, std::string &name, CBase *&object) const
{
    name.clear();
    object = nullptr;
    CNamedItem *item = ItemAt(index);
    if (item == nullptr)
        return -1;
    name = item->GetName();
    object = item->GetObject();
    return 0;
}

std::int32_t CNamedItemList::FindIndex(const std::string &name) const
{
    for (std::int32_t i = 0; i < GetCount(); ++i)
    {
        CNamedItem *item = ItemAt(i);
        if (item != nullptr && EqualsNoCase(item->GetName(), name))
            return i;
    }
    return -1;
}

CBase *CNamedItemList::FindByName(const std::string &name) const
{
    // With no match FindIndex gives -1, which ItemAt must answer with null. A null result
    // therefore means either an unknown name or an entry that holds no object.
    CNamedItem *item = ItemAt(FindIndex(name));
    return item != nullptr ? item->GetObject() : nullptr;
}

void CNamedItemList::RemoveAt(std::int32_t index)
{
    m_items.RemoveAt(index);
}

void CNamedItemList::RemoveByName(const std::string &name)
{
    // Only the first match goes; later entries of the same name stay and move up. An unknown name
    // passes -1, which the array has to ignore.
    m_items.RemoveAt(FindIndex(name));
}

void CNamedItemList::RemoveAll()
{
    m_items.RemoveAll();
}
