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
