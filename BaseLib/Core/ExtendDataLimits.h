#pragma once

// Bounds the binary readers of extend data apply to bytes from files and the network: nothing read
// from such bytes may size a buffer beyond the item limit or nest sections beyond the depth limit.

#include <cstdint>

namespace extenddata
{
// Sections nested deeper than this are refused by the readers and the writer.
inline constexpr int kMaxNestingDepth = 256;
inline constexpr std::uint32_t kDefaultItemLimit = 256u * 1024u * 1024u;

// The largest value, reply body or decompressed block the readers accept, in bytes (a setting of the
// process; kDefaultItemLimit until changed).
std::uint32_t GetItemLimit();
void SetItemLimit(std::uint32_t bytes);
} // namespace extenddata
