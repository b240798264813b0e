#pragma once

// CNamedItemList: an ordered list of framework objects, each under a name; names need not be unique
// and lookups take the first match without regard to case. CNamedItem is one entry.

#include "BaseLib/Core/Base.h"
#include "BaseLib/Core/BaseArray.h"

#include <cstdint>
#include <string>

class CNamedItem : public CBase
{
public:
    // An empty name and no object.
    CNamedItem() = default;
    // Holds a reference on a non-null object.
    CNamedItem(const std::string &name, CBase *object);
    ~CNamedItem() override;

    const std::string &GetName() const { return m_itemName; }
    CBase *GetObject() const { return m_object.Get(); }

private:
    std::string m_itemName;
    RefPtr<CBase> m_object;
};

class CNamedItemList : public CBase
{
public:
    CNamedItemList() = default;
    ~CNamedItemList() override;

    void Add(const std::string &name, CBase *object);
    // Appends when the index is negative or not below the count.
    void InsertAt(std::int32_t index, const std::string &name, CBase *object);
    std::int32_t GetCount() const { return m_items.GetCount(); }
    // 0 with the item's name and object (no reference added); -1 with an empty name and null out of range.
    std::int32_t GetAt(std::int32_t index, std::string &name, CBase *&object) const;
    std::int32_t FindIndex(const std::string &name) const;
    // No reference added.
    CBase *FindByName(const std::string &name) const;
    void RemoveAt(std::int32_t index);
    void RemoveByName(const std::string &name);
    void RemoveAll();

private:
    CNamedItem *ItemAt(std::int32_t index) const { return static_cast<CNamedItem *>(m_items.GetAt(index)); }

    CBaseArray m_items;
};
