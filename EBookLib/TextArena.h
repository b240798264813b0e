#pragma once

// Append-only storage for texts that are handed out by pointer and must stay where they are as long as
// the arena lives. Texts are copied one after another into large blocks, each ending in a zero unit,
// so a kept text costs its own units and nothing else: no allocation of its own, no heap bookkeeping,
// nothing that moves or rehashes as the arena grows.
//
// An arena that may spill keeps its first memoryLimit bytes in memory and the rest in a temporary file
// (unlinked at once) mapped read-only into memory: the pointers stay valid all the same, and the system
// keeps in memory only the parts that are read, dropping them again when it needs the room. Where no
// such file can be had the arena stays in memory. Texts bound for the file are first copied into a
// block in memory like any other; a full block is written out by a thread of the arena's own, which
// then maps the written part of the file in the block's place, so that keeping a text never waits for
// the disk. Once an arena needs a second block, the same thread also makes the next blocks ready with
// their pages in place: the first touch of fresh memory can stop the thread that keeps texts for
// milliseconds while the system hunts for free pages, and that thread renders the pages a reader waits
// for.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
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
    // Waits until the arena's thread has taken every full block handed to it into the file and made the
    // next blocks ready.
    void WaitForWriter();

private:
    struct Block
    {
        char16_t *base = nullptr;
        size_t units = 0; // capacity
        size_t used = 0;
        bool toFile = false;   // written out once full
        size_t fileOffset = 0; // where the block goes in the file
    };
    // A full block on its way to the file.
    struct Spill
    {
        char16_t *base = nullptr;
        size_t bytes = 0;
        size_t fileOffset = 0;
        size_t keptBytes = 0;
    };

    // A block with room for units more units, made when the last one is full.
    Block &BlockWithRoom(size_t units);
    void AddBlock(size_t units, bool toFile);
    // Memory for a block of the usual size made ready by the arena's thread, or null.
    char16_t *TakeReadyBlock();
    bool StartThread();
    bool OpenFile();
    // Hands a full block to the writer.
    void SendToFile(const Block &block);
    // The arena's thread: writes full blocks to the file and keeps blocks ready.
    void Work();
    void MakeBlockReady();
    // Writes a block to the file and maps the file in its place; false when that failed (the block
    // then stays in memory).
    bool WriteOut(const Spill &spill);
    // The process's view of blocks of the file older than the last few is let go: the texts stay in the
    // file and come back on their next read.
    void ReleaseOldFileViews(const Spill &spill);

    Backing m_backing;
    size_t m_memoryLimit;
    std::vector<Block> m_blocks;
    size_t m_bytesKept = 0;
    std::atomic<size_t> m_bytesInFile{0};
    size_t m_bytesInMemory = 0;
    int m_file = -1;
    size_t m_fileSize = 0;
    bool m_fileFailed = false;
    std::atomic<bool> m_writeFailed{false}; // set by the writer: later blocks stay in memory

    std::mutex m_spillMutex;
    std::condition_variable m_spillChanged;
    std::deque<Spill> m_spills;
    std::vector<char16_t *> m_ready; // blocks with their pages in place
    bool m_stopping = false;
    bool m_writing = false;
    bool m_readyFailed = false;
    bool m_threadFailed = false;
    std::vector<Spill> m_inView; // written blocks whose view is kept, oldest first (writer only)
    std::thread m_writer;
};
