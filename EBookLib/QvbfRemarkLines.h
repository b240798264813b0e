#pragma once

// Remark markers ('R') wrap and break pages as text does: a marker that does not fit after what its
// line already holds begins the next line, one remark line further down, and a line that no longer fits
// on the page opens the next page at the marker. A marker is never narrower, nor its line lower, than
// one pixel, so a page holds a bounded number of them whatever the style table says. Pagination, the
// lanes' steps and page HTML all decide with these.

#include "EBookLib/Qvbf.h"

#include <algorithm>
#include <cstdint>

namespace qvbfremark
{

// How far a marker moves the pen along its line.
inline int64_t Advance(const QvbfStyle &style)
{
    return std::max<int64_t>(style.remarkWidth, 1);
}

// How far down a line of markers that wrapped goes.
inline int64_t LineHeight(const QvbfStyle &style)
{
    return std::max<int64_t>({style.lineHeight, style.remarkHeight, 1});
}

// Whether a marker placed with the pen at x on a line of a page width wide begins the next line. A
// marker at the start of a line stays there, however wide.
inline bool Wraps(int64_t x, const QvbfStyle &style, int64_t width)
{
    return x > 0 && x + Advance(style) > width;
}

} // namespace qvbfremark
