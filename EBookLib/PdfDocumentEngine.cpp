#include "EBookLib/PdfDocumentEngine.h"

#include "EBookLib/EngineLocks.h"
#include "Platform/ZeroedMemory.h"

#include <new>
#include <string>

namespace pdfengine
{

namespace
{

void Quiet(void *, const char *) {}

// The engine's memory comes zeroed (Platform/ZeroedMemory.h says why).
const fz_alloc_context kZeroedMemory = {nullptr, platform::ZeroedAllocate, platform::Reallocate, platform::Release};

// The process-wide engine context. Documents work on clones of it, which share its resource store; the
// locks keep that store consistent across threads. It lives until the process ends.
struct Engine
{
    EngineLocks locks;
    fz_context *base = nullptr;
};

Engine *CreateEngine()
{
    Engine *engine = new Engine;
    engine->base = fz_new_context(&kZeroedMemory, engine->locks.Engine(), FZ_STORE_DEFAULT);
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

const fz_alloc_context *ZeroedMemory()
{
    return &kZeroedMemory;
}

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
