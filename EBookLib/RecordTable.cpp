#include "EBookLib/RecordTable.h"

#include <cstdlib>

#include <sys/mman.h>

namespace
{

constexpr size_t kHugePage = size_t{2} << 20;

} // namespace

void *AllocateRecordMemory(size_t bytes)
{
    if (bytes < kHugePage)
        return std::malloc(bytes);
    // Whole huge pages, aligned to one, so that the system can back all of it with huge pages. The hint
    // is only a hint: where huge pages are not available the memory works the same in small pages.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes)
        return nullptr;
    void *memory = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr)
        ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void ReleaseRecordMemory(void *memory)
{
    std::free(memory);
}
