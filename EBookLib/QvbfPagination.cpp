#include "EBookLib/Qvbf.h"

#include "EBookLib/QvbfLayout.h"
#include "EBookLib/QvbfParagraphTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The rules of the layout itself are in QvbfLayout.h.

namespace
{

int32_t ClampToInt32(double value)
{
    if (!(value == value)) // NaN
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value); // truncates toward zero
}

} // namespace

int32_t QVBF::ScaleSize(int64_t numerator, int64_t denominator, int64_t factor)
{
    if (denominator == 0)
        return 0;
    return ClampToInt32(static_cast<double>(numerator) / static_cast<double>(denominator) *
                        static_cast<double>(factor));
}

int64_t QVBF::CellsThatFit(int64_t room, int64_t cellWidth, int64_t remaining, int64_t x)
{
    // A cell width of 0 (the book's default table has one) takes no room: the rest of the block fits.
    if (cellWidth <= 0)
        return remaining;
    // Page widths and cells are 32-bit values, and a 32-bit division costs a fraction of a 64-bit one
    // on many processors; this runs for every line that continues after something else.
    const bool narrow = room >= INT32_MIN && room <= INT32_MAX && cellWidth <= INT32_MAX;
    int64_t fit = narrow ? static_cast<int32_t>(room) / static_cast<int32_t>(cellWidth) : room / cellWidth;
    if (fit > 0)
        return fit;
    // Nothing fits. A line that already holds something wraps; an empty line that cannot hold a single
    // cell (a page narrower than the cell, or than the indent plus one cell) still takes one character,
    // so every line makes progress.
    return x > 0 ? 0 : 1;
}

const QvbfStyle &QVBF::StyleByIndex(const QvbfStyle *styles, int index)
{
    return styles[std::clamp(index, 0, kQvbfStyleCount - 1)];
}

int QVBF::StyleRow(char style)
{
    return style >= '1' && style <= '5' ? style - '1' : kQvbfStyleCount - 1;
}

const QvbfStyle &QVBF::StyleOf(const QvbfStyle *styles, char style)
{
    return styles[StyleRow(style)];
}

int64_t QVBF::RunWidth(const QvbfStyle *styles, const QvbfParagraphRecord &record)
{
    switch (record.kind)
    {
    case kQvbfIllustration:
        return record.ImageWidth();
    case kQvbfInlineRun:
    {
        const QvbfStyle &style = StyleOf(styles, record.style);
        const int64_t total = record.textLength / 2;
        const int64_t fullWidth = static_cast<int64_t>(record.widthOrImage) - total;
        const int64_t halfWidth = total - fullWidth;
        return fullWidth * style.fullWidth + halfWidth * style.halfWidth;
    }
    case kQvbfRemark:
        return StyleOf(styles, record.style).remarkWidth;
    default:
        return 0;
    }
}

int64_t QVBF::BlockCharacterCount(const QvbfParagraphRecord &record)
{
    // A character takes at most two half-width cells, so no honest width field exceeds twice the text's
    // characters (its byte count); a larger one comes from a damaged or crafted file and would only make
    // empty lines, possibly billions of them.
    const int64_t cells = std::min<int64_t>(record.widthOrImage, record.textLength);
    return record.kind == kQvbfFullWidthBlock ? cells / 2 : cells;
}

const QvbfStyle *QVBF::StylesOrDefault(const QvbfStyle *styles) const
{
    return styles != nullptr ? styles : m_defaultStyles.data();
}

void QVBF::ClearPages()
{
    m_ownPages.clear();
    m_ownPages.shrink_to_fit();
}

const QvbfPageStart *QVBF::GetPageStart(const QvbfPageList &pages, int32_t n)
{
    if (n < 0 || static_cast<size_t>(n) >= pages.size())
        return nullptr;
    return &pages[static_cast<size_t>(n)];
}

int32_t QVBF::ParagraphToPage(int32_t paragraph) const
{
    for (size_t j = 0; j < m_ownPages.size(); ++j)
    {
        const QvbfPageStart &start = m_ownPages[j];
        if (start.paragraphIndex > paragraph)
            return static_cast<int32_t>(j) - 1;
        if (start.paragraphIndex == paragraph)
            return start.charIndex == 0 ? static_cast<int32_t>(j) : static_cast<int32_t>(j) - 1;
    }
    if (paragraph >= 0 && paragraph < m_paragraphCount && !m_ownPages.empty())
        return static_cast<int32_t>(m_ownPages.size()) - 1;
    return -1;
}

void QVBF::Paginate(int32_t width, int32_t height)
{
    QvbfPageList pages;
    Paginate(pages, nullptr, width, height);
    m_ownPages = std::move(pages);
}

void QVBF::Paginate(QvbfPageList &pages, const QvbfStyle *styleTable, int32_t width, int32_t height,
                    LayoutThreads threads)
{
    const QvbfStyle *styles = StylesOrDefault(styleTable);
    ClearPages();
    Log("分页，页宽=%d，页高=%d", width, height);
    m_pageWidth = width;
    m_pageHeight = height;
    LoadParagraphTable();

    pages.clear();
    pages.push_back({0, 0});
    const int32_t n = m_paragraphCount;
    Log("段落数量=%d", n);
    if (n > 0 && !m_paragraphsLoaded)
        return;

    // Every page holds at least one cell of text or one paragraph, and no book has more characters
    // than bytes: a layout with more pages than that comes from a crafted book (many entries sharing one
    // long text) and ends there rather than growing without bound.
    const size_t pageLimit = static_cast<size_t>(FileSize()) + static_cast<size_t>(n) + 1;
    if (n > 0 && threads == LayoutThreads::Several && PaginateInParts(pages, styles, width, height, pageLimit))
        return;
    PaginateRange(pages, styles, width, height, 0, n - 1, pageLimit);
}

void QVBF::PaginateRange(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height, int32_t first,
                         int32_t last, size_t pageLimit) const
{
    const QvbfLayoutMetrics metrics(styles, width, height, m_firstLineIndent, pageLimit);
    QvbfLayout layout(pages, metrics);
    LayOutParagraphs(layout, first, last);
}

void QVBF::LayOutParagraphs(QvbfLayout &layout, int32_t first, int32_t last) const
{
    if (first > last)
        return;
    const int32_t n = m_paragraphCount;
    // Each paragraph's record is decoded once, as the one after the paragraph before it. Two records
    // take turns as the current one and the one after it, so that none is copied.
    QvbfParagraphTable::Walk walk(*m_paragraphs, first);
    QvbfParagraphRecord turns[2];
    walk.Next(turns[0]);
    for (int32_t i = first; i <= last && !layout.Full(); ++i)
    {
        const QvbfParagraphRecord &record = turns[(i - first) & 1];
        QvbfParagraphRecord &following = turns[(i - first + 1) & 1];
        const bool bookEnds = i == n - 1;
        if (!bookEnds)
            walk.Next(following);
        layout.Place(i, record, bookEnds ? nullptr : &following);
    }
}
