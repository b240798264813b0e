#pragma once

// A read-only view of a whole file mapped into memory, as it was when the view was made. Reads are
// served from the page cache without a system call or a copy; every access is checked against the
// view's size, so offsets and lengths read from a damaged file never reach past it. When the system
// cannot map the file (an empty file), or a mapping cannot be guarded, the view holds the file's bytes
// read once. Only regular files are viewed. Another program may cut the file short or rewrite it while
// it is viewed: the pages it no longer has read as zeros (never a bus error), and the view tells.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class FileView
{
public:
    FileView() = default;
    ~FileView();
    FileView(const FileView &) = delete;
    FileView &operator=(const FileView &) = delete;

    // Maps the open file descriptor; false when it is no regular file or can be neither mapped nor
    // read (the view is empty then).
    bool Map(int descriptor);
    void Reset();

    bool IsOpen() const { return m_open; }
    uint64_t Size() const { return m_size; }
    bool Holds(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    // The bytes at offset, cut to the end of the view (empty when offset lies beyond it).
    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length) const;
    // Asks the system to map the pages of a range now, in one go rather than one fault at a time.
    void Prepare(uint64_t offset, uint64_t length) const;
    // Whether the file is no longer what was viewed: a read found it cut short, or its size or time of
    // change differs now.
    bool FileChanged() const;

private:
    int m_descriptor = -1;
    int m_watch = -1;
    int64_t m_changedSeconds = 0;
    int64_t m_changedNanoseconds = 0;
    const uint8_t *m_data = nullptr;
    uint64_t m_size = 0;
    bool m_mapped = false;
    bool m_open = false;
    std::vector<uint8_t> m_copy;
};
