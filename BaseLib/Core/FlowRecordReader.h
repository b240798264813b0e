#pragma once

// What a ForEach loop of a program flow needs of a record reader held in a local variable: the next record
// and the object that holds the current one.

#include "BaseLib/Core/Base.h"

#include <cstdint>

class CFlowRecordReader : public CBase
{
public:
    // 0 with the next record current, 100 at the end, -1 with the error text.
    virtual std::int32_t ReadNext() = 0;
    // The object of the current record (borrowed), refilled by every read; null before the first.
    virtual CBase *GetCurrentRecordObject() = 0;
};
