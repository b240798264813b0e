// A Type 3 glyph is a little page of its own, and it may show glyphs of another Type 3 font: the engine
// draws such glyphs by drawing the glyphs they show, recursively and without a look at the page's cookie,
// so thirty fonts that each show the next one three times hold a page for hours. The link sends the
// engine's calls that draw or record a Type 3 glyph here first (cmake/Dependencies.cmake): each looks at
// the page's cookie, and a glyph drawn inside more than pdfdraw::kMostGlyphNesting others refuses the
// page as too complex to draw.
#include "Platform/PdfDrawLimits.h"

#include <mupdf/pdf.h>

extern "C"
{
void __real_pdf_run_glyph(fz_context *ctx, pdf_document *doc, pdf_obj *resources, fz_buffer *contents,
                          fz_device *dev, fz_matrix ctm, void *gstate, fz_default_colorspaces *default_cs);
fz_glyph *__real_fz_render_t3_glyph(fz_context *ctx, fz_font *font, int gid, fz_matrix trm, fz_colorspace *model,
                                    const fz_irect *scissor, int aa);
fz_pixmap *__real_fz_render_t3_glyph_pixmap(fz_context *ctx, fz_font *font, int gid, fz_matrix trm,
                                            fz_colorspace *model, const fz_irect *scissor, int aa);
}

namespace
{

// How many Type 3 glyphs the current thread is inside.
thread_local int glyphDepth = 0;

// Counts one more glyph level, or stops: the page was stopped meanwhile, or the glyphs nest too deeply.
void EnterGlyph(fz_context *ctx)
{
    if (pdfdraw::detail::CurrentPageStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", pdfdraw::kStoppedMessage);
    if (glyphDepth >= pdfdraw::kMostGlyphNesting)
        pdfdraw::detail::RefuseCommand(ctx, "Type 3 glyphs nest too deeply");
    ++glyphDepth;
}

// Draws with one more glyph level counted, given back however the drawing ends.
template <class Draw> void OneLevelDeeper(fz_context *ctx, Draw &&draw)
{
    EnterGlyph(ctx);
    fz_try(ctx)
    {
        draw();
    }
    fz_always(ctx)
    {
        --glyphDepth;
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

extern "C" void __wrap_pdf_run_glyph(fz_context *ctx, pdf_document *doc, pdf_obj *resources, fz_buffer *contents,
                                     fz_device *dev, fz_matrix ctm, void *gstate, fz_default_colorspaces *default_cs)
{
    OneLevelDeeper(ctx, [&] { __real_pdf_run_glyph(ctx, doc, resources, contents, dev, ctm, gstate, default_cs); });
}

extern "C" fz_glyph *__wrap_fz_render_t3_glyph(fz_context *ctx, fz_font *font, int gid, fz_matrix trm,
                                               fz_colorspace *model, const fz_irect *scissor, int aa)
{
    fz_glyph *glyph = nullptr;
    OneLevelDeeper(ctx, [&] { glyph = __real_fz_render_t3_glyph(ctx, font, gid, trm, model, scissor, aa); });
    return glyph;
}

extern "C" fz_pixmap *__wrap_fz_render_t3_glyph_pixmap(fz_context *ctx, fz_font *font, int gid, fz_matrix trm,
                                                       fz_colorspace *model, const fz_irect *scissor, int aa)
{
    fz_pixmap *pixmap = nullptr;
    OneLevelDeeper(ctx, [&] { pixmap = __real_fz_render_t3_glyph_pixmap(ctx, font, gid, trm, model, scissor, aa); });
    return pixmap;
}
