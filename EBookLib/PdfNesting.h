#pragma once

// How deeply the objects of a PDF document nest, measured without recursion. The engine walks the
// object graph recursively when it saves with garbage collection or linearization, so a crafted file
// of tens of thousands of nested objects would exhaust the stack there; saves measure first.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace pdfengine
{

// The deepest nesting the engine may walk: arrays, dictionaries and references each count one level.
inline constexpr int kDeepestNesting = 1000;

// Whether some object, reached from the trailer, lies deeper than limit levels of arrays, dictionaries
// and references. Objects that cannot be loaded count as leaves. Engine failures raise CPdfError.
bool NestsDeeperThan(fz_context *ctx, pdf_document *document, int limit);

} // namespace pdfengine
