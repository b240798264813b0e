#pragma once

// A simple extend-data item: one typed value in a buffer of exactly the value length.

#include <vector>

#include "BaseLib/Core/ExtendData.h"

class CExtendDataSimple : public CExtendData
{
public:
    CExtendDataSimple() = default;

    CClassRecord *GetRuntimeClass() override;
    ~CExtendDataSimple() override;
    // Converts the source's value into this item's type.
    std::int32_t Assign(CExtendData *source) override;
    CExtendDataSimple *AsSimple() override { return this; }

    static CClassRecord *s_classRecord;

private:
    std::vector<unsigned char> m_value;
    // The object whose reference this item owns (values of type Section and BasePtr). Ownership is kept
    // here, never inferred from the value bytes, so bytes set raw can never make the item release an
    // object it did not take.
    RefPtr<CBase> m_ownedObject;

    friend class CExtendData;
};
