#pragma once

// What bounds the time the PDF engine spends on one page, for every place that reads or draws a page
// (the library's page images, the reader's pages, text, pictures and thumbnails). A page can make the
// engine work without end: forms that each draw the next one twice, a pattern of cells far smaller
// than a pixel. Every such call runs with a PageCookie, which the engine looks at as it goes and which
// gives up when the page's deadline passes or when someone no longer wants the page; a draw device
// also runs under a TileLimit, since the engine repeats a pattern's cells in one loop that looks at no
// cookie. Header only: it serves the two users of the engine without linking it into the layer.

#include "Platform/AbortTimer.h"

#include <mupdf/fitz.h>

#include <atomic>
#include <chrono>
#include <cmath>

namespace pdfdraw
{

// The longest the engine works on one step of one page (reading it, drawing it, taking its text).
inline constexpr std::chrono::milliseconds kPageDeadline{4000};

// The most cells of one pattern a draw device repeats over what it draws: a few tenths of a second.
inline constexpr double kMostTileCells = 8.0 * 1024 * 1024;

// The engine's cookie for one step of one page, raised when the deadline passes or by Abort.
class PageCookie
{
public:
    explicit PageCookie(std::chrono::milliseconds deadline = kPageDeadline) : m_timer(m_cookie.abort, deadline) {}
    PageCookie(const PageCookie &) = delete;
    PageCookie &operator=(const PageCookie &) = delete;

    fz_cookie *get() { return &m_cookie; }
    // From any thread: the engine stops at its next look.
    void Abort() { platform::AbortTimer::Raise(m_cookie.abort); }
    // Whether the engine was stopped: what it made meanwhile is incomplete and not to be used.
    bool Aborted() const { return platform::AbortTimer::IsRaised(m_cookie.abort); }
    bool DeadlinePassed() const { return m_timer.Expired(); }

private:
    fz_cookie m_cookie{};
    platform::AbortTimer m_timer;
};

namespace detail
{

using BeginTile = int (*)(fz_context *, fz_device *, fz_rect, fz_rect, float, float, fz_matrix, int);

// The draw device's own tile function (one for every draw device), what the current thread draws and the
// cookie it draws under.
inline std::atomic<BeginTile> drawBeginTile{nullptr};
inline thread_local fz_rect drawnArea = {0, 0, 0, 0};
inline thread_local PageCookie *drawnUnder = nullptr;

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
        {
            // The engine shrugs off a failure of one drawing command and goes on with the next; a stop
            // is what ends the page.
            if (drawnUnder != nullptr)
                drawnUnder->Abort();
            fz_throw(ctx, FZ_ERROR_ABORT, "pattern cells too small to draw");
        }
    }
    return drawBeginTile.load()(ctx, device, area, view, xstep, ystep, ctm, id);
}

} // namespace detail

// While it lives, a draw device given to Apply (one made by fz_new_draw_device) refuses a pattern that
// would repeat more than kMostTileCells cells over bounds, the device pixels drawn: it raises the cookie
// the page is drawn under, so the drawing stops as at its deadline. The device runs on the thread that
// made the limit. Make the limit before the fz_try that makes the device, so the engine's unwinding never
// skips it.
class TileLimit
{
public:
    TileLimit(fz_irect bounds, PageCookie &cookie) : m_area(detail::drawnArea), m_cookie(detail::drawnUnder)
    {
        detail::drawnArea = fz_rect_from_irect(bounds);
        detail::drawnUnder = &cookie;
    }
    ~TileLimit()
    {
        detail::drawnArea = m_area;
        detail::drawnUnder = m_cookie;
    }
    TileLimit(const TileLimit &) = delete;
    TileLimit &operator=(const TileLimit &) = delete;

    void Apply(fz_device *drawDevice) const
    {
        if (drawDevice == nullptr || drawDevice->begin_tile == nullptr ||
            drawDevice->begin_tile == detail::LimitedBeginTile)
            return;
        detail::BeginTile expected = nullptr;
        detail::drawBeginTile.compare_exchange_strong(expected, drawDevice->begin_tile);
        if (drawDevice->begin_tile == detail::drawBeginTile.load())
            drawDevice->begin_tile = detail::LimitedBeginTile;
    }

private:
    fz_rect m_area;
    PageCookie *m_cookie;
};

// What the engine says when a page ran out of time or was no longer wanted.
inline constexpr const char *kStoppedMessage = "page took too long to draw";

// The page's drawing recorded once, as fz_new_display_list_from_page records it, but under the cookie.
// Call it inside fz_try: a failure leaves by fz_throw, and so does a stop by the cookie (with
// FZ_ERROR_ABORT and kStoppedMessage), since what was recorded by then is only part of the page.
inline fz_display_list *RecordPage(fz_context *ctx, fz_page *page, PageCookie &cookie)
{
    fz_display_list *list = fz_new_display_list(ctx, fz_bound_page(ctx, page));
    fz_device *device = nullptr;
    fz_var(device);
    fz_try(ctx)
    {
        device = fz_new_list_device(ctx, list);
        fz_run_page(ctx, page, device, fz_identity, cookie.get());
        fz_close_device(ctx, device);
        if (cookie.Aborted())
            fz_throw(ctx, FZ_ERROR_ABORT, "%s", kStoppedMessage);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

// Replays a recorded drawing into a device under the cookie; a stop by the cookie leaves as RecordPage's.
inline void ReplayPage(fz_context *ctx, fz_display_list *list, fz_device *device, fz_matrix ctm, fz_rect scissor,
                       PageCookie &cookie)
{
    fz_run_display_list(ctx, list, device, ctm, scissor, cookie.get());
    if (cookie.Aborted())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", kStoppedMessage);
}

} // namespace pdfdraw
