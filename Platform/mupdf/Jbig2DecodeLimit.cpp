// The JBIG2 decoder the engine calls decodes a picture region pixel by pixel and looks at no cookie: a
// file of a kilobyte that declares a page of 60000 x 60000 pixels holds a page for twenty seconds and more
// than 800 MB. The link sends the engine's calls of jbig2_ctx_new here first (cmake/Dependencies.cmake):
// the decoder then asks for its memory through checks of our own, which refuse a bitmap larger than
// pdfdraw::kMostJbig2Bitmap (refusing the page as too complex to draw) and any memory once the page was
// stopped, so that the decoder gives up between its regions when the deadline passes.
#include "Platform/PdfDrawLimits.h"

#include <jbig2.h>

#include <atomic>
#include <cstddef>

extern "C" Jbig2Ctx *__real_jbig2_ctx_new_imp(Jbig2Allocator *allocator, Jbig2Options options,
                                              Jbig2GlobalCtx *global_ctx, Jbig2ErrorCallback error_callback,
                                              void *error_callback_data, int jbig2_version_major,
                                              int jbig2_version_minor);

namespace
{

using Allocate = void *(*)(Jbig2Allocator *, std::size_t);
using Reallocate = void *(*)(Jbig2Allocator *, void *, std::size_t);

// The engine's own functions of the allocator it gives the decoder (the same for every decoder).
std::atomic<Allocate> engineAllocate{nullptr};
std::atomic<Reallocate> engineReallocate{nullptr};

bool Allowed(std::size_t size)
{
    if (size > pdfdraw::kMostJbig2Bitmap)
    {
        if (pdfdraw::detail::drawnUnder != nullptr)
            pdfdraw::detail::drawnUnder->Refuse(pdfdraw::Refusal::TooComplex);
        return false;
    }
    return !pdfdraw::detail::CurrentPageStopped();
}

void *LimitedAllocate(Jbig2Allocator *allocator, std::size_t size)
{
    return Allowed(size) ? engineAllocate.load()(allocator, size) : nullptr;
}

void *LimitedReallocate(Jbig2Allocator *allocator, void *memory, std::size_t size)
{
    return Allowed(size) ? engineReallocate.load()(allocator, memory, size) : nullptr;
}

} // namespace

extern "C" Jbig2Ctx *__wrap_jbig2_ctx_new_imp(Jbig2Allocator *allocator, Jbig2Options options,
                                              Jbig2GlobalCtx *global_ctx, Jbig2ErrorCallback error_callback,
                                              void *error_callback_data, int jbig2_version_major,
                                              int jbig2_version_minor)
{
    if (allocator != nullptr)
    {
        pdfdraw::detail::Wrap(allocator->alloc, engineAllocate, &LimitedAllocate);
        pdfdraw::detail::Wrap(allocator->realloc, engineReallocate, &LimitedReallocate);
    }
    return __real_jbig2_ctx_new_imp(allocator, options, global_ctx, error_callback, error_callback_data,
                                    jbig2_version_major, jbig2_version_minor);
}
