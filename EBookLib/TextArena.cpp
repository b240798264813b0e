#include "EBookLib/TextArena.h"

#include "Platform/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

constexpr size_t kBlockBytes = size_t{4} << 20;
// File blocks the process keeps its view of: the ones the newest pages were just written to.
constexpr size_t kFileBlocksInView = 2;

size_t PageSize()
{
    static const size_t size = static_cast<size_t>(std::max(::sysconf(_SC_PAGESIZE), 4096L));
    return size;
}

// Whole pages for at least units units, never less than a block.
size_t BlockBytesFor(size_t units)
{
    if (units > (static_cast<size_t>(-1) - kBlockBytes) / sizeof(char16_t))
        throw std::bad_alloc();
    const size_t bytes = std::max(units * sizeof(char16_t), kBlockBytes);
    return (bytes + PageSize() - 1) / PageSize() * PageSize();
}

// Writes all of the pieces at offset; false on any error.
bool WriteAllAt(int file, std::u16string_view text, size_t offset)
{
    const char16_t zero = 0;
    const char *parts[2] = {reinterpret_cast<const char *>(text.data()), reinterpret_cast<const char *>(&zero)};
    size_t left[2] = {text.size() * sizeof(char16_t), sizeof zero};
    while (left[0] + left[1] > 0)
    {
        iovec pieces[2];
        int count = 0;
        for (int k = 0; k < 2; ++k)
            if (left[k] > 0)
                pieces[count++] = {const_cast<char *>(parts[k]), left[k]};
        const ssize_t written = ::pwritev(file, pieces, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        size_t done = static_cast<size_t>(written);
        offset += done;
        for (int k = 0; k < 2; ++k)
        {
            const size_t step = std::min(done, left[k]);
            parts[k] += step;
            left[k] -= step;
            done -= step;
        }
    }
    return true;
}

} // namespace

TextArena::TextArena(Backing backing, size_t memoryLimit) : m_backing(backing), m_memoryLimit(memoryLimit) {}

TextArena::~TextArena()
{
    for (const Block &block : m_blocks)
        ::munmap(block.base, block.units * sizeof(char16_t));
    if (m_file >= 0)
        ::close(m_file);
}

const char16_t *TextArena::Keep(std::u16string_view text)
{
    const size_t units = text.size() + 1;
    Block *block = &BlockWithRoom(units);
    char16_t *at = block->base + block->used;
    if (block->inFile)
    {
        if (!WriteAllAt(m_file, text, block->fileOffset + block->used * sizeof(char16_t)))
        {
            // A full disk or a failing file: the rest is kept in memory.
            m_fileFailed = true;
            AddMemoryBlock(units);
            block = &m_blocks.back();
            at = block->base;
        }
        else
        {
            m_bytesInFile += units * sizeof(char16_t);
        }
    }
    if (!block->inFile)
    {
        std::copy(text.begin(), text.end(), at);
        at[text.size()] = 0;
        m_bytesInMemory += units * sizeof(char16_t);
    }
    block->used += units;
    m_bytesKept += units * sizeof(char16_t);
    return at;
}

TextArena::Block &TextArena::BlockWithRoom(size_t units)
{
    if (!m_blocks.empty() && m_blocks.back().units - m_blocks.back().used >= units)
        return m_blocks.back();
    const bool spill = m_backing == Backing::MayUseFile && !m_fileFailed && m_bytesInMemory >= m_memoryLimit;
    if (!spill || !AddFileBlock(units))
        AddMemoryBlock(units);
    return m_blocks.back();
}

void TextArena::AddMemoryBlock(size_t units)
{
    const size_t bytes = BlockBytesFor(units);
    m_blocks.reserve(m_blocks.size() + 1);
    void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    m_blocks.push_back(Block{static_cast<char16_t *>(memory), bytes / sizeof(char16_t), 0, false, 0});
}

bool TextArena::AddFileBlock(size_t units)
{
    if (m_file < 0 && !OpenFile())
        return false;
    const size_t bytes = BlockBytesFor(units);
    m_blocks.reserve(m_blocks.size() + 1);
    if (::ftruncate(m_file, static_cast<off_t>(m_fileSize + bytes)) != 0)
    {
        m_fileFailed = true;
        return false;
    }
    void *view = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, m_file, static_cast<off_t>(m_fileSize));
    if (view == MAP_FAILED)
    {
        m_fileFailed = true;
        return false;
    }
    m_blocks.push_back(Block{static_cast<char16_t *>(view), bytes / sizeof(char16_t), 0, true, m_fileSize});
    m_fileSize += bytes;
    ReleaseOldFileViews();
    return true;
}

bool TextArena::OpenFile()
{
    std::string path;
    int error = 0;
    const std::string folder = platform::TemporaryFolder();
    if (folder.empty() || !platform::CreateTemporaryFile(folder, "texts-", ".tmp", path, error))
    {
        m_fileFailed = true;
        return false;
    }
    m_file = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // Nobody else needs the name: the file goes with its last user, also when the process ends abruptly.
    ::unlink(path.c_str());
    if (m_file < 0)
    {
        m_fileFailed = true;
        return false;
    }
    return true;
}

void TextArena::ReleaseOldFileViews()
{
    size_t inView = 0;
    for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block)
    {
        if (!block->inFile)
            continue;
        if (++inView == kFileBlocksInView + 1)
        {
            ::madvise(block->base, block->units * sizeof(char16_t), MADV_DONTNEED);
            return;
        }
    }
}
