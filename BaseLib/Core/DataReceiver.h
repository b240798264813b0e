#pragma once

// CDataReceiver, the writable byte sink of the framework: downloads, server-page readers and the
// extend-data writers hand their bytes to one. It counts the bytes it accepted.

#include <cstdint>

#include "BaseLib/Core/Base.h"

class CDataReceiver : public CBase
{
public:
    CDataReceiver() = default;

    // Ends the writing (flushes, closes, or hands the collected bytes over). 0, or -1 with the error text.
    virtual std::int32_t Close() = 0;
    // Makes the receiver ready for writing (receivers that collect bytes start empty again). 0, or -1.
    virtual std::int32_t Open() = 0;
    // Accepts the bytes: the base only counts them. A receiver stores them first, then calls the base.
    // 0, or -1 with the error text.
    virtual std::int32_t Write(const void *data, std::int32_t length);
    virtual std::int32_t IsReady();

    // The collecting receivers call the two ends of their use Finish and Reset.
    std::int32_t Finish() { return Close(); }
    std::int32_t Reset() { return Open(); }

    std::int32_t GetByteCount() const { return m_byteCount; }

protected:
    std::int32_t m_byteCount = 0;
};
