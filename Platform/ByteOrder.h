#pragma once

// Little-endian integers in byte buffers, as the suite's file formats store them. ByteReader reads
// from bytes that came from outside: every read first checks that the bytes are there and reports
// running past the end instead of reading it. The plain loads and stores are for records whose whole
// size was checked before (fixed-size table entries), where a check per field would only cost time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace platform
{

template <typename T>
concept ByteOrderInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <ByteOrderInteger T> inline T LoadLittleEndian(const uint8_t *in)
{
    using Bits = std::make_unsigned_t<T>;
    Bits bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<Bits>(bits | static_cast<Bits>(static_cast<Bits>(in[i]) << (8 * i)));
    return static_cast<T>(bits);
}

template <ByteOrderInteger T> inline void StoreLittleEndian(uint8_t *out, T value)
{
    using Bits = std::make_unsigned_t<T>;
    const auto bits = static_cast<Bits>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Integers stored one after another: one copy where the host keeps them in the same order.
template <ByteOrderInteger T> inline void LoadLittleEndianRun(T *out, const uint8_t *in, size_t count)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        if (count > 0)
            std::memcpy(out, in, count * sizeof(T));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = LoadLittleEndian<T>(in + i * sizeof(T));
    }
}

class ByteReader
{
public:
    explicit ByteReader(std::span<const uint8_t> bytes, size_t offset = 0) : m_bytes(bytes), m_offset(offset) {}
    ByteReader(const void *data, size_t size, size_t offset = 0)
        : m_bytes(static_cast<const uint8_t *>(data), size), m_offset(offset)
    {
    }

    size_t Offset() const { return m_offset; }
    size_t Size() const { return m_bytes.size(); }
    size_t Remaining() const { return m_offset < m_bytes.size() ? m_bytes.size() - m_offset : 0; }
    // An offset past the end holds nothing, not even an empty run.
    bool Has(size_t count) const { return m_offset <= m_bytes.size() && count <= m_bytes.size() - m_offset; }

    // Each read either takes all its bytes and moves on, or answers false and changes nothing.
    template <ByteOrderInteger T> bool Read(T &value)
    {
        if (!Has(sizeof(T)))
            return false;
        value = LoadLittleEndian<T>(m_bytes.data() + m_offset);
        m_offset += sizeof(T);
        return true;
    }
    bool ReadBytes(void *out, size_t count)
    {
        if (!Has(count))
            return false;
        if (count > 0)
            std::memcpy(out, m_bytes.data() + m_offset, count);
        m_offset += count;
        return true;
    }
    // A view of the next count bytes.
    bool Take(size_t count, std::span<const uint8_t> &view)
    {
        if (!Has(count))
            return false;
        view = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return true;
    }
    bool Skip(size_t count)
    {
        if (!Has(count))
            return false;
        m_offset += count;
        return true;
    }
    // Moves to an offset inside the bytes or just past their end.
    bool Seek(size_t offset)
    {
        if (offset > m_bytes.size())
            return false;
        m_offset = offset;
        return true;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_offset;
};

// Appends little-endian integers and bytes to a buffer of its own.
class ByteWriter
{
public:
    template <ByteOrderInteger T> void Write(T value)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        StoreLittleEndian(m_bytes.data() + at, value);
    }
    void WriteBytes(const void *data, size_t count)
    {
        const auto *bytes = static_cast<const uint8_t *>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    }
    void WriteZeros(size_t count) { m_bytes.resize(m_bytes.size() + count, 0); }
    // Overwrites an integer written before; false when it would reach past the end.
    template <ByteOrderInteger T> bool WriteAt(size_t offset, T value)
    {
        if (offset > m_bytes.size() || sizeof(T) > m_bytes.size() - offset)
            return false;
        StoreLittleEndian(m_bytes.data() + offset, value);
        return true;
    }

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t> &Bytes() const { return m_bytes; }
    std::vector<uint8_t> Release() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace platform
