#pragma once

// A PDF engine context for one document or one job, used by one thread at a time: no locks, a store
// without limit, its memory from the ceiling (zeroed, Platform/PdfMemoryCeiling.h), which outlives it, and
// the document handlers registered. Null when none can be made. Dropped with fz_drop_context.

#include "Platform/PdfMemoryCeiling.h"

#include <mupdf/fitz.h>

fz_context *newEngineContext(pdfdraw::MemoryCeiling &memory);
