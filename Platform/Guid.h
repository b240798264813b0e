#pragma once

// New globally unique ids from the system's random source (random ids of version 4).

#include <array>
#include <cstdint>

namespace platform
{

using Guid = std::array<std::uint8_t, 16>;

// Fills the id; false when the random source could not be read.
bool NewGuid(Guid &guid);

} // namespace platform
