#include "EBookLib/TextArena.h"

#include "Platform/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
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

// Blocks of the usual size kept ready by the arena's thread.
constexpr size_t kReadyBlocks = 2;

// Memory for a block of bytes bytes, or null. Every block ends in a page that cannot be used, so that
// the system never joins two blocks into one mapping: when the writer remaps a full block, the pages of
// the block being filled are not part of what it changes, and touching them never waits for it.
char16_t *MapBlock(size_t bytes)
{
    void *memory = ::mmap(nullptr, bytes + PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    ::mprotect(static_cast<char *>(memory) + bytes, PageSize(), PROT_NONE);
    return static_cast<char16_t *>(memory);
}

void UnmapBlock(char16_t *block, size_t bytes)
{
    ::munmap(block, bytes + PageSize());
}

// Puts every page of the block in place; false when the system has no memory for them.
bool FaultIn(char16_t *block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (::madvise(block, bytes, MADV_POPULATE_WRITE) == 0)
        return true;
    if (errno == ENOMEM || errno == EFAULT)
        return false;
#endif
    auto *byte = reinterpret_cast<volatile char *>(block);
    for (size_t at = 0; at < bytes; at += PageSize())
        byte[at] = 0;
    return true;
}

// File blocks the writer waits to take in before Keep waits for it: the disk may lag behind for a while,
// never for long.
constexpr size_t kMostSpillsWaiting = 16;

// Writes all of the bytes at offset; false on any error.
bool WriteAllAt(int file, const char *bytes, size_t count, size_t offset)
{
    while (count > 0)
    {
        const ssize_t written = ::pwrite(file, bytes, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
        offset += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

TextArena::TextArena(Backing backing, size_t memoryLimit) : m_backing(backing), m_memoryLimit(memoryLimit) {}

TextArena::~TextArena()
{
    if (m_writer.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock(m_spillMutex);
            m_stopping = true;
        }
        m_spillChanged.notify_all();
        m_writer.join();
    }
    for (const Block &block : m_blocks)
        UnmapBlock(block.base, block.units * sizeof(char16_t));
    for (char16_t *block : m_ready)
        UnmapBlock(block, kBlockBytes);
    if (m_file >= 0)
        ::close(m_file);
}

const char16_t *TextArena::Keep(std::u16string_view text)
{
    const size_t units = text.size() + 1;
    Block &block = BlockWithRoom(units);
    char16_t *at = block.base + block.used;
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = 0;
    block.used += units;
    const size_t bytes = units * sizeof(char16_t);
    if (block.toFile)
        m_bytesInFile += bytes;
    else
        m_bytesInMemory += bytes;
    m_bytesKept += bytes;
    return at;
}

TextArena::Block &TextArena::BlockWithRoom(size_t units)
{
    if (!m_blocks.empty() && m_blocks.back().units - m_blocks.back().used >= units)
        return m_blocks.back();
    if (!m_blocks.empty() && m_blocks.back().toFile)
        SendToFile(m_blocks.back());
    const bool spill = m_backing == Backing::MayUseFile && !m_fileFailed && !m_writeFailed &&
                       m_bytesInMemory >= m_memoryLimit && (m_file >= 0 || OpenFile());
    AddBlock(units, spill);
    return m_blocks.back();
}

void TextArena::AddBlock(size_t units, bool toFile)
{
    const size_t bytes = BlockBytesFor(units);
    m_blocks.reserve(m_blocks.size() + 1);
    char16_t *memory = bytes == kBlockBytes ? TakeReadyBlock() : nullptr;
    if (memory == nullptr)
        memory = MapBlock(bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    Block block{memory, bytes / sizeof(char16_t), 0, toFile, 0};
    if (toFile)
    {
        block.fileOffset = m_fileSize;
        m_fileSize += bytes;
    }
    m_blocks.push_back(block);
    // An arena that filled one block is likely to fill more: from now on they are made ready ahead.
    if (m_blocks.size() > 1)
        StartThread();
}

char16_t *TextArena::TakeReadyBlock()
{
    char16_t *block = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_spillMutex);
        if (m_ready.empty())
            return nullptr;
        block = m_ready.back();
        m_ready.pop_back();
    }
    m_spillChanged.notify_all();
    return block;
}

bool TextArena::StartThread()
{
    if (m_writer.joinable())
        return true;
    if (m_threadFailed)
        return false;
    try
    {
        m_writer = std::thread([this] { Work(); });
    }
    catch (const std::system_error &)
    {
        m_threadFailed = true;
        return false;
    }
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
    if (!StartThread())
    {
        ::close(m_file);
        m_file = -1;
        m_fileFailed = true;
        return false;
    }
    return true;
}

void TextArena::SendToFile(const Block &block)
{
    std::unique_lock<std::mutex> lock(m_spillMutex);
    m_spillChanged.wait(lock, [this] { return m_spills.size() < kMostSpillsWaiting; });
    m_spills.push_back(
        Spill{block.base, block.units * sizeof(char16_t), block.fileOffset, block.used * sizeof(char16_t)});
    lock.unlock();
    m_spillChanged.notify_all();
}

void TextArena::WaitForWriter()
{
    std::unique_lock<std::mutex> lock(m_spillMutex);
    m_spillChanged.wait(lock, [this] {
        return m_spills.empty() && !m_writing &&
               (!m_writer.joinable() || m_readyFailed || m_ready.size() >= kReadyBlocks);
    });
}

void TextArena::Work()
{
    // A thread that wakes up takes the processor from the one running there: waking this one would
    // stop the thread that renders pages, whose caller waits for them. It waits its turn.
    const sched_param parameters{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &parameters);
    for (;;)
    {
        Spill spill;
        {
            std::unique_lock<std::mutex> lock(m_spillMutex);
            m_spillChanged.wait(lock, [&] {
                return m_stopping || !m_spills.empty() || (!m_readyFailed && m_ready.size() < kReadyBlocks);
            });
            if (m_stopping)
                return;
            if (m_spills.empty())
            {
                lock.unlock();
                MakeBlockReady();
                continue;
            }
            spill = m_spills.front();
            m_spills.pop_front();
            m_writing = true;
        }
        m_spillChanged.notify_all();
        if (WriteOut(spill))
        {
            ReleaseOldFileViews(spill);
        }
        else
        {
            // A full disk or a failing file: this block and the ones after it stay in memory.
            m_bytesInFile -= spill.keptBytes;
            m_writeFailed = true;
        }
        {
            const std::lock_guard<std::mutex> lock(m_spillMutex);
            m_writing = false;
        }
        m_spillChanged.notify_all();
    }
}

void TextArena::MakeBlockReady()
{
    char16_t *block = MapBlock(kBlockBytes);
    if (block != nullptr && !FaultIn(block, kBlockBytes))
    {
        UnmapBlock(block, kBlockBytes);
        block = nullptr;
    }
    {
        // Short of memory: the thread that keeps texts maps its blocks itself from now on.
        const std::lock_guard<std::mutex> lock(m_spillMutex);
        if (block != nullptr)
            m_ready.push_back(block);
        else
            m_readyFailed = true;
    }
    m_spillChanged.notify_all();
}

bool TextArena::WriteOut(const Spill &spill)
{
    // The whole block is written, so that the file holds every page of the view that takes its place.
    if (!WriteAllAt(m_file, reinterpret_cast<const char *>(spill.base), spill.bytes, spill.fileOffset))
        return false;
    // The disk takes the block now, so that its pages are clean, and can be dropped, once it leaves the
    // view.
    ::sync_file_range(m_file, static_cast<off_t>(spill.fileOffset), static_cast<off_t>(spill.bytes),
                      SYNC_FILE_RANGE_WRITE);
    // The view replaces the block's memory at the same address in one step: a reader sees the same
    // bytes before and after.
    void *view = ::mmap(spill.base, spill.bytes, PROT_READ, MAP_SHARED | MAP_FIXED, m_file,
                        static_cast<off_t>(spill.fileOffset));
    return view != MAP_FAILED;
}

void TextArena::ReleaseOldFileViews(const Spill &spill)
{
    m_inView.push_back(spill);
    if (m_inView.size() <= kFileBlocksInView)
        return;
    const Spill &oldest = m_inView.front();
    ::madvise(oldest.base, oldest.bytes, MADV_DONTNEED);
    // Nor does the system keep them cached: a book whose every page is shown writes several times its
    // size, and the cache would give up the pages of the book file and of other programs for texts
    // that are seldom read again.
    ::posix_fadvise(m_file, static_cast<off_t>(oldest.fileOffset), static_cast<off_t>(oldest.bytes),
                    POSIX_FADV_DONTNEED);
    m_inView.erase(m_inView.begin());
}
