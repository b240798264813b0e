#pragma once

// A PDF engine context for one document or one job, used by one thread at a time: no locks, a store
// without limit, zeroed memory (Platform/ZeroedMemory.h says why) and the document handlers registered.
// Null when none can be made. Dropped with fz_drop_context.

#include <mupdf/fitz.h>

fz_context *newEngineContext();
