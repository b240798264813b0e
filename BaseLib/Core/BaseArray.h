#pragma once

// CBaseArray: an ordered array of framework objects that holds one reference on every object it
// stores (null entries are allowed and hold nothing).

#include "BaseLib/Core/Base.h"

#include <cstdint>
#include <vector>

class CBaseArray : public CBase
{
public:
    CBaseArray() = default;
    ~CBaseArray() override;

    std::int32_t Add(CBase *object);
    std::int32_t GetCount() const { return static_cast<std::int32_t>(m_items.size()); }
    // No reference added; null out of range.
    CBase *GetAt(std::int32_t index) const;
    // Grows with null entries up to the index; ignored for a negative index.
    void SetAt(std::int32_t index, CBase *object);
    // Appends when the index is negative or not below the count.
    void InsertAt(std::int32_t index, CBase *object);
    void RemoveAt(std::int32_t index);
    void Remove(CBase *object);
    std::int32_t Find(CBase *object) const;
    void RemoveAll();

private:
    std::vector<RefPtr<CBase>> m_items;
};
