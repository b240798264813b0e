#pragma once

// A plain list of extend-data item references (search results, parameter sets); null entries are allowed
// and every other entry is held with a reference. Not locked: a caller sharing one serialises its use.

#include "BaseLib/Core/ExtendData.h"

class CExtendDataCollection : public CBase
{
public:
    CExtendDataCollection() = default;

    CClassRecord *GetRuntimeClass() override;
    ~CExtendDataCollection() override;

    void Add(CExtendData *item);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // No reference added; null out of range.
    CExtendData *GetAt(int index) const;
    // Negative indexes do nothing; the list grows with null entries up to the index.
    void SetAt(int index, CExtendData *item);
    void RemoveAt(int index);
    // Removes every occurrence.
    void Remove(CExtendData *item);
    void RemoveAll();

    static CClassRecord *s_classRecord;

private:
    CExtendDataArray m_items;
};
