/*
 * Collects written bytes in a vector, to be kept as they are or turned into a text by Close. Both
 * Write methods append first and call the base Write only when that worked.
 */
#include "BaseLib/Core/MemoryDataReceiver.h"

#include <cstring>
#include <limits>
#include <new>

namespace
{
// Appends to a buffer that holds exactly the bytes written so far. -1 when the total would not fit the
// 32-bit byte count or memory runs out.
int Append(CDataReceiver &receiver, std::vector<unsigned char> &buffer, const void *data, std::int32_t length)
{
    if (length <= 0 || data == nullptr)
        return 0;
    // Subtracting keeps the sum from overflowing: with 2147483000 bytes held, 647 more fit and 648
    // are refused.
    if (length > std::numeric_limits<std::int32_t>::max() - receiver.GetByteCount())
    {
        receiver.SetErrorMessage("写入的数据超过了接收者能保存的大小");
        return -1;
    }
    try
    {
        const auto *bytes = static_cast<const unsigned char *>(data);
        buffer.insert(buffer.end(), bytes, bytes + length);
    }
    catch (const std::bad_alloc &)
    {
        receiver.SetErrorMessage("分配接收数据的内存错误");
        return -1;
    }
    return 0;
}
} // namespace

std::int32_t CStringDataReceiver::Close()
{
    const auto *bytes = reinterpret_cast<const char *>(m_buffer.data());
    // The bytes 'a', 'b', 0, 'c' become "ab". An empty vector may have a null data pointer, so
    // memchr is not called for it.
    const void *zero = m_buffer.empty() ? nullptr : std::memchr(bytes, 0, m_buffer.size());
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char *>(zero) - bytes) : m_buffer.size();
    m_text.assign(bytes == nullptr ? "" : bytes, length);
    // Swapping with a temporary gives the memory back, which clear() would keep.
    std::vector<unsigned char>().swap(m_buffer);
    m_byteCount = 0;
    return 0;
}

std::int32_t CStringDataReceiver::Open()
{
    // Leaves the text alone: what the last Close stored stays readable until the next one.
    std::vector<unsigned char>().swap(m_buffer);
    m_byteCount = 0;
    return 0;
}

std::int32_t CStringDataReceiver::Write(const void *data, std::int32_t length)
{
    if (Append(*this, m_buffer, data, length) != 0)
        return -1;
    return CDataReceiver::Write(data, length);
}

std::int32_t CMemoryDataReceiver::Open()
{
    std::vector<unsigned char>().swap(m_buffer);
    m_byteCount = 0;
    return 0;
}

std::int32_t CMemoryDataReceiver::Write(const void *data, std::int32_t length)
{
    if (Append(*this, m_buffer, data, length) != 0)
        return -1;
    return CDataReceiver::Write(data, length);
}
