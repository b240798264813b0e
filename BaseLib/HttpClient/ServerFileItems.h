#pragma once

// Reading the file pages' reply items.

#include <cstdint>

class CExtendData;

namespace fileitems
{
// A size item as a 64-bit number, whatever type the page gave it; false when absent or no number.
bool ReadSize(CExtendData *reply, int id, std::int64_t &size);
} // namespace fileitems
