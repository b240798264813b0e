#include "reader/engine/EngineContext.h"

#include "Platform/ZeroedMemory.h"

namespace
{
const fz_alloc_context kZeroedMemory = {nullptr, platform::ZeroedAllocate, platform::Reallocate, platform::Release};
}

fz_context *newEngineContext()
{
    fz_context *ctx = fz_new_context(&kZeroedMemory, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx)
        return nullptr;
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}
