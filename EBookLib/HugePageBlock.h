#pragma once

// A block of memory of the process's own taken in 2 MiB pages, for a copy read in once and then read at
// random: each 4 KiB page first touched costs a fault (on a virtual machine far more than the read of
// its bytes), a 2 MiB page one for all of them. Only taken where the system hands such pages to memory
// that asks for them; elsewhere the caller does without.

#include <cstddef>
#include <cstdint>

class HugePageBlock
{
public:
    static constexpr size_t kPageSize = size_t{2} << 20;
    // A block of up to this many bytes given back is kept for the next one asked for (one at a time).
    static constexpr size_t kMostKept = size_t{16} << 20;

    HugePageBlock() = default;
    ~HugePageBlock();
    HugePageBlock(const HugePageBlock &) = delete;
    HugePageBlock &operator=(const HugePageBlock &) = delete;

    // Room for bytes bytes, its pages in place; false (and no room) where the system gives no huge pages
    // on request or has no memory.
    bool Take(size_t bytes);
    void Reset();

    uint8_t *Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    uint8_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_room = 0;
};
