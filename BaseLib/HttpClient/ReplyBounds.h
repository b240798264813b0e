#pragma once

// How much and how long one server call may take in, whatever the server sends: every reply read by the
// page client ends at a deadline counted from its request and at a byte limit, and a file the reply
// announces may add its own length and time to both. Process settings, so that tests can make them short.

#include <cstdint>

namespace replybounds
{
inline constexpr std::int32_t kDefaultDeadlineMs = 120000;
inline constexpr std::int64_t kDefaultByteLimit = 256LL * 1024 * 1024;
// A file announced by a reply adds one second of deadline per this many bytes.
inline constexpr std::int64_t kSlowestFileBytesPerSecond = 16384;

// The whole time one call may wait for its reply, from its request on (ms).
std::int32_t GetDeadlineMs();
void SetDeadlineMs(std::int32_t milliseconds);
// The most bytes one reply may bring after its head, and the most a recordset read from one reply may
// hold in memory.
std::int64_t GetByteLimit();
void SetByteLimit(std::int64_t bytes);
} // namespace replybounds
