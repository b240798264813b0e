#pragma once

// A count of the changes that can move an item found by name: it goes up whenever a section gains, loses
// or reorders children, is emptied or goes away, an item takes another id, or the value of a name item
// (paramName) changes. A lookup that remembers where it found an item may answer it again while the count
// has not moved.

#include <atomic>
#include <cstdint>

namespace extenddatashape
{
// Read inline: flows ask for it several times per statement.
extern std::atomic<std::uint64_t> g_stamp;
} // namespace extenddatashape

inline std::uint64_t ExtendDataShapeStamp()
{
    return extenddatashape::g_stamp.load(std::memory_order_acquire);
}
void NoteExtendDataShapeChange();
