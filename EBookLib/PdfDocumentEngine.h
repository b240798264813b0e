#pragma once

// The engine side of the PDF document services, for the library's own sources that call the engine
// directly (page rendering, page images). Engine failures unwind with setjmp/longjmp; Guarded runs one
// engine call and turns such a failure into a CPdfError, so the calling C++ code can keep its usual
// RAII. The function given to Guarded must hold no object with a destructor of its own.

#include "EBookLib/PdfDocument.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <type_traits>
#include <utility>

namespace pdfengine
{

// Throws the engine's caught failure as a CPdfError.
[[noreturn]] void ThrowCaught(fz_context *ctx);

// A new engine context for one document or one thread: a clone of the process-wide context, sharing
// its resource store under locks and its memory ceiling (Platform/PdfMemoryCeiling.h). Raises
// std::bad_alloc when none can be made. Dropped with fz_drop_context.
fz_context *NewContext();

// Raises CPdfError when an opened document cannot be read without a password or has no readable page
// tree.
void CheckOpened(fz_context *ctx, pdf_document *document);

template <class Call> auto Guarded(fz_context *ctx, Call &&call) -> decltype(call())
{
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>)
    {
        fz_try(ctx)
        {
            call();
        }
        fz_catch(ctx)
        {
            ThrowCaught(ctx);
        }
    }
    else
    {
        Result result{};
        fz_try(ctx)
        {
            result = call();
        }
        fz_catch(ctx)
        {
            ThrowCaught(ctx);
        }
        return result;
    }
}

// Owns one engine object and drops it with its context.
template <class Type, void (*Drop)(fz_context *, Type *)> class Holder
{
public:
    Holder(fz_context *ctx, Type *object) : m_ctx(ctx), m_object(object) {}
    ~Holder()
    {
        if (m_object)
            Drop(m_ctx, m_object);
    }
    Holder(Holder &&other) noexcept : m_ctx(other.m_ctx), m_object(std::exchange(other.m_object, nullptr)) {}
    Holder &operator=(Holder &&) = delete;
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    Type *get() const { return m_object; }
    Type *release() { return std::exchange(m_object, nullptr); }

private:
    fz_context *m_ctx;
    Type *m_object;
};

using ObjectHolder = Holder<pdf_obj, pdf_drop_obj>;
using BufferHolder = Holder<fz_buffer, fz_drop_buffer>;
using StreamHolder = Holder<fz_stream, fz_drop_stream>;
using OutputHolder = Holder<fz_output, fz_drop_output>;
using GraftMapHolder = Holder<pdf_graft_map, pdf_drop_graft_map>;
using ImageHolder = Holder<fz_image, fz_drop_image>;
using PixmapHolder = Holder<fz_pixmap, fz_drop_pixmap>;
using PageHolder = Holder<fz_page, fz_drop_page>;

// Owns an engine context.
class ContextHolder
{
public:
    explicit ContextHolder(fz_context *ctx) : m_ctx(ctx) {}
    ~ContextHolder() { fz_drop_context(m_ctx); }
    ContextHolder(const ContextHolder &) = delete;
    ContextHolder &operator=(const ContextHolder &) = delete;
    fz_context *get() const { return m_ctx; }

private:
    fz_context *m_ctx;
};

} // namespace pdfengine
