#pragma once

// What bounds the time and memory the PDF engine spends on one page, for every place that reads or draws
// a page (the library's page images, the reader's pages, text, pictures and thumbnails). A page can make
// the engine work without end: forms that each draw the next one twice, a pattern of cells far smaller
// than a pixel, a shading of thousands of triangles each as large as the page. Every such call runs with
// a PageCookie, which the engine looks at as it goes and which gives up when the page's deadline passes
// or when someone no longer wants the page; a draw device also runs under DrawLimits, since the engine
// repeats a pattern's cells and fills a shading's triangles in loops that look at no cookie, and the
// document's MemoryCeiling (Platform/PdfMemoryCeiling.h) holds what the engine allocates meanwhile.
// Header only: it serves the two users of the engine without linking it into the layer.

#include "Platform/AbortTimer.h"
#include "Platform/PdfMemoryCeiling.h"

#include <mupdf/fitz.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <utility>

namespace pdfdraw
{

// The longest the engine works on one step of one page (reading it, drawing it, taking its text).
inline constexpr std::chrono::milliseconds kPageDeadline{4000};

// The most cells of one pattern a draw device repeats over what it draws: a few tenths of a second.
inline constexpr double kMostTileCells = 8.0 * 1024 * 1024;

// The most work of one shading a draw device takes on: the device pixels its triangles cover, clipped
// to what is drawn, and kShadeTriangleWork for each triangle. A smooth shading over a whole page of
// 1500 x 1500 pixels, split into a hundred thousand triangles, is a tenth of it.
inline constexpr double kMostShadeWork = 32.0 * 1024 * 1024;
inline constexpr double kShadeTriangleWork = 16;

// The deepest a PostScript calculator function nests its blocks, counted together with the stitching
// functions around it: the engine reads and runs such a function recursively, a stack frame a level.
inline constexpr int kMostFunctionNesting = 100;

// The deepest Type 3 glyphs draw one another: a glyph that shows glyphs of another Type 3 font is drawn by
// drawing those, without a look at the cookie, so a few fonts that each show the next one three times
// are minutes of work. Real fonts do not nest at all.
inline constexpr int kMostGlyphNesting = 4;

// The largest bitmap, in bytes, the JBIG2 decoder may make for one picture or region: it decodes a
// region pixel by pixel and looks at no cookie, and this many bytes (134M pixels) take it under a second.
inline constexpr std::size_t kMostJbig2Bitmap = std::size_t{16} << 20;

// An export that draws every page of a book gives up once it has worked this long, plus this much for
// every page it was asked for: pages that each stay within their deadline still cannot hold it for hours.
inline constexpr std::chrono::milliseconds kBookBase{30000};
inline constexpr std::chrono::milliseconds kBookPerPage{50};

// The deadlines in force, the constants above unless a test or the fuzzer lowered them before drawing.
struct Budgets
{
    std::chrono::milliseconds page = kPageDeadline;
    std::chrono::milliseconds bookBase = kBookBase;
    std::chrono::milliseconds bookPerPage = kBookPerPage;
};

inline Budgets &CurrentBudgets()
{
    static Budgets budgets;
    return budgets;
}

// When an export of the pages, started now, has to be done.
inline std::chrono::steady_clock::time_point BookFinishBy(std::size_t pages)
{
    const Budgets &budgets = CurrentBudgets();
    return std::chrono::steady_clock::now() + budgets.bookBase + budgets.bookPerPage * static_cast<long long>(pages);
}

// The deadline of one step of a page of an export that has to be done by finishBy. Rounded up, so that a
// page the book's budget stops is stopped no earlier than the book's end and is told as the book's.
inline std::chrono::milliseconds PageDeadlineWithin(std::chrono::steady_clock::time_point finishBy)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(finishBy - std::chrono::steady_clock::now());
    return std::clamp(left, std::chrono::milliseconds{0}, CurrentBudgets().page);
}

// Why a page was stopped before its deadline.
enum class Refusal
{
    None,
    TooComplex,  // a pattern or a shading beyond what is drawn
    NeedsMemory, // more memory than the document's ceiling leaves
};

// The engine's cookie for one step of one page, raised when the deadline passes, by Abort or by Refuse.
class PageCookie
{
public:
    PageCookie() : PageCookie(CurrentBudgets().page) {}
    explicit PageCookie(std::chrono::milliseconds deadline) : m_timer(m_cookie.abort, deadline) {}
    PageCookie(const PageCookie &) = delete;
    PageCookie &operator=(const PageCookie &) = delete;

    fz_cookie *get() { return &m_cookie; }
    // From any thread: the engine stops at its next look.
    void Abort() { platform::AbortTimer::Raise(m_cookie.abort); }
    // Stops the page for a reason of its own; the first reason given stays.
    void Refuse(Refusal why)
    {
        Refusal none = Refusal::None;
        m_refusal.compare_exchange_strong(none, why);
        Abort();
    }
    // Whether the engine was stopped: what it made meanwhile is incomplete and not to be used.
    bool Aborted() const { return platform::AbortTimer::IsRaised(m_cookie.abort); }
    bool DeadlinePassed() const { return m_timer.Expired(); }
    Refusal Refused() const { return m_refusal.load(); }

private:
    fz_cookie m_cookie{};
    platform::AbortTimer m_timer;
    std::atomic<Refusal> m_refusal{Refusal::None};
};

namespace detail
{

using BeginTile = int (*)(fz_context *, fz_device *, fz_rect, fz_rect, float, float, fz_matrix, int);
using FillShade = void (*)(fz_context *, fz_device *, fz_shade *, fz_matrix, float, fz_color_params);

// The draw device's own functions (the same for every draw device), what the current thread draws and the
// cookie it draws under.
inline std::atomic<BeginTile> drawBeginTile{nullptr};
inline std::atomic<FillShade> drawFillShade{nullptr};
inline thread_local fz_rect drawnArea = {0, 0, 0, 0};
inline thread_local PageCookie *drawnUnder = nullptr;

// Whether the page the current thread works on was stopped; the engine's code that looks at no cookie
// (glyphs drawing glyphs, decoders) asks as it goes.
inline bool CurrentPageStopped()
{
    return drawnUnder != nullptr && drawnUnder->Aborted();
}

// The engine shrugs off a failure of one drawing command and goes on with the next; a stop is what ends
// the page.
[[noreturn]] inline void RefuseCommand(fz_context *ctx, const char *what)
{
    if (drawnUnder != nullptr)
        drawnUnder->Refuse(Refusal::TooComplex);
    fz_throw(ctx, FZ_ERROR_ABORT, "%s", what);
}

inline int LimitedBeginTile(fz_context *ctx, fz_device *device, fz_rect area, fz_rect view, float xstep, float ystep,
                            fz_matrix ctm, int id)
{
    // The pattern's area is in its own space; its cells there are xstep by ystep.
    const fz_rect drawn = fz_intersect_rect(fz_transform_rect(area, ctm), drawnArea);
    if (!fz_is_empty_rect(drawn))
    {
        const double cell = std::fabs(static_cast<double>(ctm.a) * ctm.d - static_cast<double>(ctm.b) * ctm.c) *
                            std::fabs(static_cast<double>(xstep)) * std::fabs(static_cast<double>(ystep));
        const double cells = static_cast<double>(drawn.x1 - drawn.x0) * static_cast<double>(drawn.y1 - drawn.y0) / cell;
        if (!(cell > 0) || !(cells <= kMostTileCells))
            RefuseCommand(ctx, "pattern cells too small to draw");
    }
    return drawBeginTile.load()(ctx, device, area, view, xstep, ystep, ctm, id);
}

struct ShadeWork
{
    double work = 0;
    unsigned triangles = 0;
};

inline void IgnoreVertexColour(fz_context *, void *, fz_vertex *, const float *) {}

// Adds one triangle of a shading, in device pixels, to the work of drawing it.
inline void CountTriangle(fz_context *ctx, void *arg, fz_vertex *a, fz_vertex *b, fz_vertex *c)
{
    auto *shade = static_cast<ShadeWork *>(arg);
    const fz_rect box = {std::min({a->p.x, b->p.x, c->p.x}), std::min({a->p.y, b->p.y, c->p.y}),
                         std::max({a->p.x, b->p.x, c->p.x}), std::max({a->p.y, b->p.y, c->p.y})};
    const fz_rect drawn = fz_intersect_rect(box, drawnArea);
    double pixels = 0;
    if (!fz_is_empty_rect(drawn))
    {
        const double clipped = static_cast<double>(drawn.x1 - drawn.x0) * static_cast<double>(drawn.y1 - drawn.y0);
        const double area = std::fabs((static_cast<double>(b->p.x) - a->p.x) * (static_cast<double>(c->p.y) - a->p.y) -
                                      (static_cast<double>(c->p.x) - a->p.x) * (static_cast<double>(b->p.y) - a->p.y)) /
                            2;
        pixels = std::min(clipped, area);
    }
    shade->work += kShadeTriangleWork + (std::isfinite(pixels) ? pixels : kMostShadeWork);
    if (!(shade->work <= kMostShadeWork))
        RefuseCommand(ctx, "shading too large to draw");
    // Walking a long mesh takes time of its own.
    if (++shade->triangles % 4096 == 0 && drawnUnder != nullptr && drawnUnder->Aborted())
        fz_throw(ctx, FZ_ERROR_ABORT, "shading stopped");
}

// Walks the shading's triangles as the device would fill them, without filling them, and fills it only
// when the work stays within kMostShadeWork.
inline void LimitedFillShade(fz_context *ctx, fz_device *device, fz_shade *shade, fz_matrix ctm, float alpha,
                             fz_color_params colour)
{
    ShadeWork work;
    fz_process_shade(ctx, shade, fz_concat(shade->matrix, ctm), drawnArea, IgnoreVertexColour, CountTriangle, &work);
    drawFillShade.load()(ctx, device, shade, ctm, alpha, colour);
}

// Takes over one function of a table the engine fills the same way every time (a draw device, an
// allocator): the engine's own function is kept once and the limited one put in its place.
template <class Function> void Wrap(Function &own, std::atomic<Function> &kept, Function limited)
{
    if (own == nullptr || own == limited)
        return;
    Function expected = nullptr;
    kept.compare_exchange_strong(expected, own);
    if (own == kept.load())
        own = limited;
}

} // namespace detail

// While it lives, a draw device given to Apply (one made by fz_new_draw_device) refuses a pattern that
// would repeat more than kMostTileCells cells over bounds, the device pixels drawn, and a shading whose
// triangles are more work than kMostShadeWork there: it refuses the page the cookie draws, so the drawing
// stops as at its deadline. The device runs on the thread that made the limits. Make them before the
// fz_try that makes the device, so the engine's unwinding never skips them.
class DrawLimits
{
public:
    DrawLimits(fz_irect bounds, PageCookie &cookie) : m_area(detail::drawnArea), m_cookie(detail::drawnUnder)
    {
        detail::drawnArea = fz_rect_from_irect(bounds);
        detail::drawnUnder = &cookie;
    }
    ~DrawLimits()
    {
        detail::drawnArea = m_area;
        detail::drawnUnder = m_cookie;
    }
    DrawLimits(const DrawLimits &) = delete;
    DrawLimits &operator=(const DrawLimits &) = delete;

    void Apply(fz_device *drawDevice) const
    {
        if (drawDevice == nullptr)
            return;
        detail::Wrap(drawDevice->begin_tile, detail::drawBeginTile, &detail::LimitedBeginTile);
        detail::Wrap(drawDevice->fill_shade, detail::drawFillShade, &detail::LimitedFillShade);
    }

private:
    fz_rect m_area;
    PageCookie *m_cookie;
};

// What the engine says when a page ran out of time, was no longer wanted or was refused.
inline constexpr const char *kStoppedMessage = "page took too long to draw";

namespace detail
{

// A page whose drawing was refused memory on this thread since failedBefore is refused as a whole.
inline void CheckMemory(unsigned failedBefore, PageCookie &cookie)
{
    if (MemoryCeiling::FailedOnThisThread() != failedBefore)
        cookie.Refuse(Refusal::NeedsMemory);
}

} // namespace detail

// The page's drawing recorded once, as fz_new_display_list_from_page records it, but under the cookie.
// Call it inside fz_try: a failure leaves by fz_throw, and so does a stop by the cookie (with
// FZ_ERROR_ABORT and kStoppedMessage), since what was recorded by then is only part of the page. A
// refusal of memory on the way (the document's MemoryCeiling) refuses the page.
inline fz_display_list *RecordPage(fz_context *ctx, fz_page *page, PageCookie &cookie)
{
    fz_display_list *list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
    fz_device *device = nullptr;
    fz_var(device);
    MemoryCeiling *const outer = MemoryCeiling::Enter(ctx);
    const unsigned failedBefore = MemoryCeiling::FailedOnThisThread();
    // Fonts load while the page is recorded, and Type 3 glyphs are drawn then.
    PageCookie *const outerCookie = std::exchange(detail::drawnUnder, &cookie);
    fz_try(ctx)
    {
        device = fz_new_list_device(ctx, list);
        fz_run_page(ctx, page, device, fz_identity, cookie.get());
        fz_close_device(ctx, device);
        detail::CheckMemory(failedBefore, cookie);
        if (cookie.Aborted())
            fz_throw(ctx, FZ_ERROR_ABORT, "%s", kStoppedMessage);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
        detail::CheckMemory(failedBefore, cookie);
        MemoryCeiling::Leave(outer);
        detail::drawnUnder = outerCookie;
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

// Replays a recorded drawing into a device under the cookie; a stop by the cookie, or a refusal of
// memory, leaves as RecordPage's.
inline void ReplayPage(fz_context *ctx, fz_display_list *list, fz_device *device, fz_matrix ctm, fz_rect scissor,
                       PageCookie &cookie)
{
    MemoryCeiling *const outer = MemoryCeiling::Enter(ctx);
    const unsigned failedBefore = MemoryCeiling::FailedOnThisThread();
    fz_try(ctx)
    {
        fz_run_display_list(ctx, list, device, ctm, scissor, cookie.get());
    }
    fz_always(ctx)
    {
        detail::CheckMemory(failedBefore, cookie);
        MemoryCeiling::Leave(outer);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    if (cookie.Aborted())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", kStoppedMessage);
}

} // namespace pdfdraw
