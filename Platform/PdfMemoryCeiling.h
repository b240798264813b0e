#pragma once

// The most memory the PDF engine takes for one document, however many threads draw its pages: every
// engine context of the document is made with the allocator of one MemoryCeiling, which refuses an
// allocation that would take the document past its limit. The engine then gives up what it was making
// (after dropping what its store holds) and the page that needed it fails. Decoders the engine calls
// with memory of their own (JPEG 2000 pictures) ask for their share beforehand with Reserve. Memory
// comes zeroed, as with Platform/ZeroedMemory.h, which says why. Header only, like PdfDrawLimits.h.

#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace pdfdraw
{

// The most one document's engine contexts take together.
inline constexpr std::size_t kMemoryCeiling = std::size_t{1} << 30;

class MemoryCeiling
{
public:
    explicit MemoryCeiling(std::size_t limit = kMemoryCeiling) : m_limit(limit) {}
    MemoryCeiling(const MemoryCeiling &) = delete;
    MemoryCeiling &operator=(const MemoryCeiling &) = delete;

    // The allocator of an engine context whose memory counts against this ceiling. The ceiling must
    // outlive every context made with it and their clones.
    fz_alloc_context Allocator() { return {this, &Allocate, &Reallocate, &Release}; }

    // The ceiling an engine context's memory counts against, or null for one made otherwise.
    static MemoryCeiling *Of(fz_context *ctx)
    {
        return ctx != nullptr && ctx->alloc.malloc == &Allocate ? static_cast<MemoryCeiling *>(ctx->alloc.user)
                                                                 : nullptr;
    }

    // Takes bytes from the ceiling for memory that is not the allocator's, if room more bytes than those
    // stay free beside them; false (taking nothing, and counted as a failure) when they do not.
    bool Reserve(std::size_t bytes, std::size_t room = 0)
    {
        if (bytes > std::numeric_limits<std::size_t>::max() - room || !Take(bytes, bytes + room))
        {
            ++failed;
            return false;
        }
        return true;
    }
    void Unreserve(std::size_t bytes) { m_used.fetch_sub(bytes); }

    std::size_t Used() const { return m_used.load(); }

    // What a block of size bytes counts against the ceiling: what the system's allocator takes for it,
    // beside its size our header and its own (a document of many small objects takes twice their sizes).
    static constexpr std::size_t Charge(std::size_t size) { return size + kBlockOverhead; }
    std::size_t Limit() const { return m_limit; }

    // How many times memory was finally refused on the calling thread since it started: a drawing that
    // saw one is incomplete, as the engine drops what it could not make and goes on. A refusal the
    // engine got past by dropping what its store held, asking again for the same size at once, is none.
    static unsigned FailedOnThisThread()
    {
        if (pending)
        {
            pending = false;
            ++failed;
        }
        return failed;
    }

    // The ceiling of the context an engine call on this thread works in, for the decoders it calls with
    // memory of their own; null outside Enter and Leave.
    static MemoryCeiling *OnThisThread() { return current; }
    // The calling thread works in the context's ceiling until Leave is given what Enter returned. A pair
    // of calls rather than an object, so that code the engine leaves by longjmp can keep it.
    static MemoryCeiling *Enter(fz_context *ctx)
    {
        MemoryCeiling *const outer = current;
        current = Of(ctx);
        return outer;
    }
    static void Leave(MemoryCeiling *outer) { current = outer; }

private:
    // Each block starts with its size, in a header that keeps the block aligned as malloc's are.
    struct alignas(std::max_align_t) Header
    {
        std::size_t size;
    };

    static constexpr std::size_t kBlockOverhead = sizeof(Header) + 16;

    bool Take(std::size_t bytes, std::size_t needed)
    {
        std::size_t used = m_used.load();
        do
        {
            if (needed > m_limit || used > m_limit - needed)
                return false;
        } while (!m_used.compare_exchange_weak(used, used + bytes));
        return true;
    }

    // The engine asks again for what was refused once it has dropped what its store holds.
    static void Granted(std::size_t size)
    {
        if (pending && size != pendingSize)
            ++failed;
        pending = false;
    }
    static void Denied(std::size_t size)
    {
        if (pending && size != pendingSize)
            ++failed;
        pending = true;
        pendingSize = size;
    }

    static void *Allocate(void *user, std::size_t size)
    {
        auto *ceiling = static_cast<MemoryCeiling *>(user);
        if (size > std::numeric_limits<std::size_t>::max() - kBlockOverhead || !ceiling->Take(Charge(size), Charge(size)))
        {
            Denied(size);
            return nullptr;
        }
        auto *header = static_cast<Header *>(std::calloc(1, sizeof(Header) + size));
        if (header == nullptr)
        {
            ceiling->Unreserve(Charge(size));
            Denied(size);
            return nullptr;
        }
        Granted(size);
        header->size = size;
        return header + 1;
    }

    static void *Reallocate(void *user, void *old, std::size_t size)
    {
        if (old == nullptr)
            return Allocate(user, size);
        auto *ceiling = static_cast<MemoryCeiling *>(user);
        Header *header = static_cast<Header *>(old) - 1;
        const std::size_t had = header->size;
        if (size > std::numeric_limits<std::size_t>::max() - kBlockOverhead ||
            (size > had && !ceiling->Take(size - had, size - had)))
        {
            Denied(size);
            return nullptr;
        }
        auto *moved = static_cast<Header *>(std::realloc(header, sizeof(Header) + size));
        if (moved == nullptr)
        {
            if (size > had)
                ceiling->Unreserve(size - had);
            Denied(size);
            return nullptr;
        }
        Granted(size);
        if (size < had)
            ceiling->Unreserve(had - size);
        moved->size = size;
        return moved + 1;
    }

    static void Release(void *user, void *memory)
    {
        if (memory == nullptr)
            return;
        Header *header = static_cast<Header *>(memory) - 1;
        static_cast<MemoryCeiling *>(user)->Unreserve(Charge(header->size));
        std::free(header);
    }

    static inline thread_local unsigned failed = 0;
    static inline thread_local bool pending = false;
    static inline thread_local std::size_t pendingSize = 0;
    static inline thread_local MemoryCeiling *current = nullptr;

    const std::size_t m_limit;
    std::atomic<std::size_t> m_used{0};
};

} // namespace pdfdraw
