/*
 * Builds and splits 32-bit values one byte at a time, lowest byte first, so the result depends
 * neither on the host's byte order nor on the pointer's alignment. No length is checked: the
 * caller provides four accessible bytes.
 */
#pragma once

// Little-endian 32-bit numbers of the binary form of extend data, read from and written to bytes.

#include <cstdint>
#include <cstring>
#include <vector>

namespace extenddata
{
inline std::int32_t LoadInt32(const unsigned char *bytes)
{
    // Each byte is widened to unsigned before its shift, since shifting a byte of 0x80 or more by
    // 24 as a signed int would overflow. The bytes 2C 01 00 00 give 300.
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(value);
}

inline void StoreInt32(unsigned char *bytes, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    bytes[0] = static_cast<unsigned char>(bits);
    bytes[1] = static_cast<unsigned char>(bits >> 8);
    bytes[2] = static_cast<unsigned char>(bits >> 16);
    bytes[3] = static_cast<unsigned char>(bits >> 24);
}

inline void AppendInt32(std::vector<unsigned char> &bytes, std::int32_t value)
{
    unsigned char encoded[4];
    StoreInt32(encoded, value);
    bytes.insert(bytes.end(), encoded, encoded + 4);
}
} // namespace extenddata
