// The PDF engine reads a PostScript calculator function block by block, recursing once for each block
// inside another, and runs it the same way; stitching functions load their parts recursively too. A
// function of a few kilobytes nested a hundred thousand deep overflows the stack of the thread that reads
// it. The link sends the engine's calls of pdf_load_function here first (cmake/Dependencies.cmake): the
// function's nesting is measured without recursion, and a function nested deeper than
// pdfdraw::kMostFunctionNesting is refused as a damaged one.
#include "Platform/PdfDrawLimits.h"

#include <mupdf/pdf.h>

#include <cstddef>

extern "C" pdf_function *__real_pdf_load_function(fz_context *ctx, pdf_obj *ref, int in, int out);

namespace
{

// The most functions one function is made of that are looked at: a stitching function that names its
// parts in a loop stops there, as it would at the engine's check of cycles.
constexpr std::size_t kMostParts = 4096;

[[noreturn]] void RefuseNesting(fz_context *ctx)
{
    fz_throw(ctx, FZ_ERROR_SYNTAX, "function nests too deeply");
}

// How deeply the calculator function's blocks nest, reading as far as its outermost block ends, or more
// than limit when they nest deeper.
int CalculatorDepth(fz_context *ctx, pdf_obj *function, int limit)
{
    fz_stream *stream = nullptr;
    pdf_lexbuf buffer;
    int deepest = 0;
    fz_var(stream);
    fz_var(deepest);
    pdf_lexbuf_init(ctx, &buffer, PDF_LEXBUF_SMALL);
    fz_try(ctx)
    {
        stream = pdf_open_stream(ctx, function);
        int depth = 0;
        for (bool more = true; more && deepest <= limit;)
        {
            switch (pdf_lex(ctx, stream, &buffer))
            {
            case PDF_TOK_OPEN_BRACE:
                ++depth;
                deepest = depth > deepest ? depth : deepest;
                break;
            case PDF_TOK_CLOSE_BRACE:
                more = --depth > 0;
                break;
            case PDF_TOK_EOF:
            case PDF_TOK_ERROR:
                more = false;
                break;
            default:
                break;
            }
        }
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        pdf_lexbuf_fin(ctx, &buffer);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    return deepest;
}

struct Part
{
    pdf_obj *function;
    int depth;
};

// Refuses a function whose stitched parts and calculator blocks nest deeper than the limit. The engine
// unwinds by longjmp, so what is waiting is held in the engine's memory and let go in fz_always.
void CheckNesting(fz_context *ctx, pdf_obj *function)
{
    Part *waiting = nullptr;
    fz_var(waiting);
    fz_try(ctx)
    {
        waiting = fz_malloc_array(ctx, kMostParts, Part);
        std::size_t count = 0;
        waiting[count++] = {function, 0};
        for (std::size_t seen = 0; count > 0 && seen < kMostParts; ++seen)
        {
            const Part part = waiting[--count];
            if (part.depth > pdfdraw::kMostFunctionNesting)
                RefuseNesting(ctx);
            const int type = pdf_dict_get_int(ctx, part.function, PDF_NAME(FunctionType));
            if (type == 4 && pdf_is_stream(ctx, part.function))
            {
                const int room = pdfdraw::kMostFunctionNesting - part.depth;
                if (CalculatorDepth(ctx, part.function, room) > room)
                    RefuseNesting(ctx);
            }
            else if (type == 3)
            {
                pdf_obj *parts = pdf_dict_get(ctx, part.function, PDF_NAME(Functions));
                const int length = pdf_array_len(ctx, parts);
                for (int i = 0; i < length && count < kMostParts; ++i)
                    waiting[count++] = {pdf_array_get(ctx, parts, i), part.depth + 1};
            }
        }
    }
    fz_always(ctx)
    {
        fz_free(ctx, waiting);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

extern "C" pdf_function *__wrap_pdf_load_function(fz_context *ctx, pdf_obj *ref, int in, int out)
{
    CheckNesting(ctx, ref);
    return __real_pdf_load_function(ctx, ref, in, out);
}
