#pragma once

// Allocation functions that hand out zeroed memory, in the shape a C library's allocator table takes
// (an opaque user pointer first). The PDF engine's contexts are made with them: MuPDF 1.21.1's mark
// list, which its linearizer and page-tree walks use to stop at cycles, moves to a new array once it
// holds eight objects without copying them over and then compares object numbers against that array's
// first eight entries. With memory an earlier document left behind, a live object number there makes
// the walk stop short and drop objects or pages, in release builds only (sanitizer allocators fill new
// memory with a pattern that is never an object number). Zero is never one either.

#include <cstddef>
#include <cstdlib>

namespace platform
{

inline void *ZeroedAllocate(void *, std::size_t size)
{
    return std::calloc(1, size);
}

inline void *Reallocate(void *, void *old, std::size_t size)
{
    return std::realloc(old, size);
}

inline void Release(void *, void *memory)
{
    std::free(memory);
}

} // namespace platform
