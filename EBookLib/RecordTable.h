#pragma once

// A fixed-size array of plain records, for tables of up to millions of entries that are filled once
// when a book part is loaded and then only read. Large tables take their memory from huge pages where
// the system offers them: filled in 4 KiB pages, a table of a million paragraphs costs thousands of page
// faults, which is most of the time it takes to open such a book.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

// Memory for bytes bytes, suitably aligned for any record; null when it cannot be had. Released with
// ReleaseRecordMemory.
void *AllocateRecordMemory(size_t bytes);
void ReleaseRecordMemory(void *memory);

template <typename T> class RecordTable
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are copied as bytes and never destroyed one by one");

public:
    RecordTable() = default;

    // A table of count records that hold nothing yet: the caller sets every one of them with Set before
    // the table is read. Throws std::bad_alloc when the memory cannot be had.
    explicit RecordTable(size_t count)
    {
        if (count == 0)
            return;
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        m_records.reset(static_cast<T *>(AllocateRecordMemory(count * sizeof(T))));
        if (!m_records)
            throw std::bad_alloc();
        m_size = count;
    }

    void Set(size_t index, const T &record) { ::new (static_cast<void *>(m_records.get() + index)) T(record); }

    // Asks the processor to fetch the place of a record that Set will write soon: a table filled in an
    // order of its own writes all over its memory, and fetching ahead keeps several of those writes
    // under way at once.
    void PrefetchForSet(size_t index) const { __builtin_prefetch(m_records.get() + index, 1); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T &operator[](size_t index) const { return m_records[index]; }

    void clear()
    {
        m_records.reset();
        m_size = 0;
    }

private:
    struct Release
    {
        void operator()(T *records) const { ReleaseRecordMemory(records); }
    };

    std::unique_ptr<T[], Release> m_records;
    size_t m_size = 0;
};
