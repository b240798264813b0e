#pragma once

// A holder of one extend-data item reference (or none).

#include "BaseLib/Core/ExtendData.h"

class CExtendDataRef : public CBase
{
public:
    CExtendDataRef() = default;
    // Holds the item with a reference.
    explicit CExtendDataRef(CExtendData *item);
    // Holds a new item of that id: a section when the dictionary says so, else a simple item.
    explicit CExtendDataRef(int id);

    CClassRecord *GetRuntimeClass() override;
    ~CExtendDataRef() override;

    void Attach(CExtendData *item);
    // None of the three adds a reference.
    CExtendData *GetItem() const { return m_item.Get(); }
    CExtendDataSection *GetSection() const;
    CExtendData *GetSimpleItem() const;

    static CClassRecord *s_classRecord;

private:
    RefPtr<CExtendData> m_item;
};
