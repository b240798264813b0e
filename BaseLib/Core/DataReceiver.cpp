#include "BaseLib/Core/DataReceiver.h"

#include <limits>

std::int32_t CDataReceiver::Write(const void *, std::int32_t length)
{
    // The count saturates instead of wrapping; the collecting receivers refuse such sizes before this.
    if (length > 0)
        m_byteCount = length > std::numeric_limits<std::int32_t>::max() - m_byteCount
                          ? std::numeric_limits<std::int32_t>::max()
                          : m_byteCount + length;
    return 0;
}

std::int32_t CDataReceiver::IsReady()
{
    return 1;
}
