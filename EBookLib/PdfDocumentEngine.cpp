#include "EBookLib/PdfDocumentEngine.h"

#include "EBookLib/EngineLocks.h"
#include "Platform/PdfMemoryCeiling.h"

#include <new>
#include <string>

namespace pdfengine
{

namespace
{

void Quiet(void *, const char *) {}

// The process-wide engine context. Documents work on clones of it, which share its resource store and
// its memory ceiling; the locks keep that store consistent across threads. It lives until the process
// ends.
struct Engine
{
    pdfdraw::MemoryCeiling memory;
    EngineLocks locks;
    fz_context *base = nullptr;
};

Engine *CreateEngine()
{
    Engine *engine = new Engine;
    const fz_alloc_context allocator = engine->memory.Allocator();
    engine->base = fz_new_context(&allocator, engine->locks.Engine(), FZ_STORE_DEFAULT);
    if (!engine->base)
    {
        delete engine;
        return nullptr;
    }
    fz_set_error_callback(engine->base, Quiet, nullptr);
    fz_set_warning_callback(engine->base, Quiet, nullptr);
    return engine;
}

} // namespace

void ThrowCaught(fz_context *ctx)
{
    int code = fz_caught(ctx);
    const char *message = fz_caught_message(ctx);
    throw CPdfError(code, message ? message : "PDF engine failure");
}

fz_context *NewContext()
{
    static Engine *engine = CreateEngine();
    if (!engine)
        throw std::bad_alloc();
    fz_context *ctx = fz_clone_context(engine->base);
    if (!ctx)
        throw std::bad_alloc();
    fz_set_error_callback(ctx, Quiet, nullptr);
    fz_set_warning_callback(ctx, Quiet, nullptr);
    return ctx;
}

void CheckOpened(fz_context *ctx, pdf_document *document)
{
    if (Guarded(ctx, [&] { return pdf_needs_password(ctx, document); }))
        throw CPdfError(FZ_ERROR_GENERIC, "the PDF document is protected by a password");
    Guarded(ctx, [&] { return pdf_count_pages(ctx, document); });
}

} // namespace pdfengine
