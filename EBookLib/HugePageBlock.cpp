#include "EBookLib/HugePageBlock.h"

#include "Platform/PlatformFile.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

namespace
{

bool SettingIsOneOf(const char *path, std::initializer_list<const char *> chosen)
{
    std::string setting;
    int error = 0;
    if (!platform::ReadWholeFile(platform::FilePath::Utf8(path), setting, error))
        return false;
    for (const char *each : chosen)
        if (setting.find(each) != std::string::npos)
            return true;
    return false;
}

// Whether memory that asks for huge pages gets them, memory being compacted for them when none is free:
// without that it is faulted in 4 KiB at a time, far slower than doing without.
bool HugePagesOnRequest()
{
    static const bool given =
        SettingIsOneOf("/sys/kernel/mm/transparent_hugepage/enabled", {"[always]", "[madvise]"}) &&
        SettingIsOneOf("/sys/kernel/mm/transparent_hugepage/defrag", {"[always]", "[madvise]", "[defer+madvise]"});
    return given;
}

// The largest block given back that is kept for the next one asked for: its pages are in place and need
// no clearing, where a fresh block's are cleared by the system.
class KeptBlock
{
public:
    // A kept block of at least room bytes (its whole room in room), or null.
    uint8_t *Take(size_t &room)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_data == nullptr || m_room < room)
            return nullptr;
        room = m_room;
        return std::exchange(m_data, nullptr);
    }
    // Keeps the block when it is larger than the one kept and not too large; frees what it does not keep.
    void Give(uint8_t *data, size_t room)
    {
        uint8_t *freed = data;
        size_t freedRoom = room;
        if (room <= HugePageBlock::kMostKept)
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_data == nullptr || m_room < room)
            {
                freed = std::exchange(m_data, data);
                freedRoom = std::exchange(m_room, room);
            }
        }
        if (freed != nullptr)
            ::munmap(freed, freedRoom);
    }

private:
    std::mutex m_mutex;
    uint8_t *m_data = nullptr;
    size_t m_room = 0;
};

// Never destroyed: blocks of books closed at the process's exit are given back to it after static
// objects went.
KeptBlock &Kept()
{
    static auto *kept = new KeptBlock;
    return *kept;
}

} // namespace

HugePageBlock::~HugePageBlock()
{
    Reset();
}

void HugePageBlock::Reset()
{
    if (m_data != nullptr)
        Kept().Give(m_data, m_room);
    m_data = nullptr;
    m_size = 0;
    m_room = 0;
}

bool HugePageBlock::Take(size_t bytes)
{
    Reset();
#if defined(MADV_HUGEPAGE)
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kPageSize || !HugePagesOnRequest())
        return false;
    size_t room = (bytes + kPageSize - 1) / kPageSize * kPageSize;
    if (uint8_t *kept = Kept().Take(room))
    {
        m_data = kept;
        m_room = room;
        m_size = bytes;
        return true;
    }
    // Mapped a page larger than asked, and cut to a 2 MiB boundary at both ends.
    void *mapped = ::mmap(nullptr, room + kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t begin = (start + kPageSize - 1) / kPageSize * kPageSize;
    if (begin > start)
        ::munmap(mapped, begin - start);
    if (const uintptr_t tail = start + room + kPageSize - (begin + room); tail > 0)
        ::munmap(reinterpret_cast<void *>(begin + room), tail);
    auto *data = reinterpret_cast<uint8_t *>(begin);
    ::madvise(data, room, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // Out of memory now rather than at a fault while the block is filled.
    if (::madvise(data, room, MADV_POPULATE_WRITE) != 0 && errno != EINVAL)
    {
        ::munmap(data, room);
        return false;
    }
#endif
    m_data = data;
    m_room = room;
    m_size = bytes;
    return true;
#else
    (void)bytes;
    return false;
#endif
}
