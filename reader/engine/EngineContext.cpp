/*
 * Builds a MuPDF context that allocates through the caller's memory ceiling.
 */
#include "reader/engine/EngineContext.h"

fz_context *newEngineContext(pdfdraw::MemoryCeiling &memory)
{
    const fz_alloc_context allocator = memory.Allocator();
    fz_context *ctx = fz_new_context(&allocator, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx)
        return nullptr;
    fz_try(ctx)
    {
        // Registration can throw, so a failure is caught and the half-prepared context dropped.
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}
