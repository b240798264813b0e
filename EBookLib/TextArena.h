#pragma once

// Append-only storage for texts that are handed out by pointer and must stay where they are as long as
// the arena lives. Texts are copied one after another into large blocks, each ending in a zero unit,
// so a kept text costs its own units and nothing else: no allocation of its own, no heap bookkeeping,
// nothing that moves or rehashes as the arena grows.
//
// An arena that may spill keeps its first memoryLimit bytes in memory and the rest in a temporary file
// (unlinked at once) mapped read-only into memory: the pointers stay valid all the same, and the system
// keeps in memory only the parts that are read, dropping them again when it needs the room. Where no
// such file can be had the arena stays in memory.

#include <cstddef>
#include <string_view>
#include <vector>

class TextArena
{
public:
    enum class Backing
    {
        Memory,
        MayUseFile,
    };
    static constexpr size_t kDefaultMemoryLimit = size_t{64} << 20;

    explicit TextArena(Backing backing = Backing::Memory, size_t memoryLimit = kDefaultMemoryLimit);
    ~TextArena();
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;

    // A copy of text followed by a zero unit, valid until the arena is destroyed. Throws std::bad_alloc
    // when no memory can be had.
    const char16_t *Keep(std::u16string_view text);

    // Bytes of texts kept (with their zero units), all told and the part of them kept in the file.
    size_t BytesKept() const { return m_bytesKept; }
    size_t BytesInFile() const { return m_bytesInFile; }

private:
    struct Block
    {
        char16_t *base = nullptr;
        size_t units = 0; // capacity
        size_t used = 0;
        bool inFile = false;
        size_t fileOffset = 0; // where the block begins in the file
    };

    // A block with room for units more units, made when the last one is full.
    Block &BlockWithRoom(size_t units);
    bool AddFileBlock(size_t units);
    void AddMemoryBlock(size_t units);
    bool OpenFile();
    // The process's view of blocks of the file older than the last few is let go: the texts stay in the
    // file and come back on their next read.
    void ReleaseOldFileViews();

    Backing m_backing;
    size_t m_memoryLimit;
    std::vector<Block> m_blocks;
    size_t m_bytesKept = 0;
    size_t m_bytesInFile = 0;
    size_t m_bytesInMemory = 0;
    int m_file = -1;
    size_t m_fileSize = 0;
    bool m_fileFailed = false;
};
