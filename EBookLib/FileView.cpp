/*
 * Holds a regular file's bytes either as a guarded shared mapping or, when mapping or guarding
 * fails, as a private copy read with pread. Map first resets the view and then fills the same
 * pointer and size in both cases, so Bytes serves either one alike. The descriptor is borrowed: it
 * is not closed here, and FileChanged still queries it, so it has to stay open as long as that
 * answer is wanted.
 */
#include "EBookLib/FileView.h"

#include "EBookLib/MappedFileGuard.h"

#include <algorithm>
#include <cerrno>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

FileView::~FileView()
{
    Reset();
}

void FileView::Reset()
{
    // The watch ends before the memory is unmapped, so the guard never covers an address range
    // that something else may already use.
    mappedfileguard::Unwatch(m_watch);
    m_watch = -1;
    if (m_mapped)
        ::munmap(const_cast<uint8_t *>(m_data), m_size);
    m_descriptor = -1;
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
    m_open = false;
    m_copy.clear();
    m_copy.shrink_to_fit();
}

bool FileView::Map(int descriptor)
{
    Reset();
    struct stat status
    {
    };
    // Only a regular file has a size to hold to: a device or a pipe could hand out bytes without end.
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < 0 || !S_ISREG(status.st_mode))
        return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    m_descriptor = descriptor;
    m_changedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    m_changedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    if (size > 0 && size <= static_cast<uint64_t>(SIZE_MAX))
    {
        void *data = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, descriptor, 0);
        if (data != MAP_FAILED)
            m_watch = mappedfileguard::Watch(data, static_cast<size_t>(size));
        // An unguarded mapping is given up, since reading pages cut from the file would raise a
        // bus error.
        if (data != MAP_FAILED && m_watch < 0)
            ::munmap(data, static_cast<size_t>(size));
        else if (data != MAP_FAILED)
        {
            m_data = static_cast<const uint8_t *>(data);
            m_size = size;
            m_mapped = true;
            m_open = true;
            return true;
        }
    }
    // Read the bytes instead, up to the size the file had.
    std::vector<uint8_t> copy;
    uint8_t block[1 << 16];
    for (uint64_t at = 0; at < size;)
    {
        const ssize_t got = ::pread(descriptor, block, static_cast<size_t>(std::min<uint64_t>(sizeof block, size - at)),
                                    static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            m_descriptor = -1;
            return false;
        }
        // The file ended before its recorded size, so the view keeps the bytes that were there.
        if (got == 0)
            break;
        copy.insert(copy.end(), block, block + got);
        at += static_cast<uint64_t>(got);
    }
    m_copy = std::move(copy);
    m_data = m_copy.data();
    m_size = m_copy.size();
    m_open = true;
    return true;
}

std::span<const uint8_t> FileView::Bytes(uint64_t offset, uint64_t length) const
{
    // This test also keeps m_size - offset from wrapping; with size 100, offset 90 and length 20
    // give 10 bytes.
    if (offset >= m_size)
        return {};
    return {m_data + offset, static_cast<size_t>(std::min(length, m_size - offset))};
}

void FileView::Prepare(uint64_t offset, uint64_t length) const
{
#ifdef MADV_POPULATE_READ
    if (!m_mapped || !Holds(offset, length) || length == 0)
        return;
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start: with 4096-byte pages, offset 5000 begins at 4096 and the
    // length grows by 904.
    const uint64_t begin = offset / page * page;
    ::madvise(const_cast<uint8_t *>(m_data) + begin, static_cast<size_t>(offset + length - begin), MADV_POPULATE_READ);
#else
    (void)offset;
    (void)length;
#endif
}

bool FileView::FileChanged() const
{
    if (!m_open)
        return false;
    if (mappedfileguard::WasCut(m_watch))
        return true;
    struct stat status
    {
    };
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0)
        return false;
    // The time of change catches a rewrite that leaves the size the same.
    return static_cast<uint64_t>(status.st_size) != m_size ||
           static_cast<int64_t>(status.st_mtim.tv_sec) != m_changedSeconds ||
           static_cast<int64_t>(status.st_mtim.tv_nsec) != m_changedNanoseconds;
}
