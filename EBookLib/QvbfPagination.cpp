#include "EBookLib/Qvbf.h"

#include "EBookLib/ParallelRanges.h"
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
    // Read in paragraph order, the entries of a table larger than the caches cost a miss each; read in
    // lanes they come in blocks and are laid out by vector steps. A lane is laid out from its first page
    // break on, so a book of few breaks gains less from them (its lanes without a break are laid out
    // again where they join), and smaller books are cut into parts at page breaks instead.
    constexpr int32_t kLaneParagraphs = 200000;
    const bool inLanes = threads == LayoutThreads::Lanes || (threads == LayoutThreads::Several && n >= kLaneParagraphs);
    if (n > 0 && inLanes && PaginateInLanes(pages, styles, width, height, pageLimit, threads == LayoutThreads::Several))
        return;
    if (n > 0 && threads == LayoutThreads::Several && PaginateInParts(pages, styles, width, height, pageLimit))
        return;
    PaginateRange(pages, styles, width, height, 0, n - 1, pageLimit);
}

bool QVBF::PaginateInParts(QvbfPageList &pages, const QvbfStyle *styles, int32_t width, int32_t height,
                           size_t pageLimit) const
{
    // After a page break the layout starts afresh on a new page whatever came before it, so the
    // paragraphs after a break can be laid out apart from those before it. A large book is cut into a
    // few such parts, laid out on threads of their own and joined.
    constexpr size_t kParagraphsPerPart = 30000;
    const int32_t n = m_paragraphCount;
    const int parts = ParallelParts(static_cast<size_t>(n), kParagraphsPerPart);
    if (parts < 2)
        return false;
    std::vector<int32_t> starts{0};
    for (int part = 1; part < parts; ++part)
    {
        int32_t i = std::max(starts.back(), static_cast<int32_t>(static_cast<int64_t>(n) * part / parts));
        QvbfParagraphTable::Walk walk(*m_paragraphs, i);
        while (i < n - 1 && walk.Next().kind != kQvbfPageBreak)
            ++i;
        if (i >= n - 1)
            break;
        starts.push_back(i + 1);
    }
    if (starts.size() < 2)
        return false;
    std::vector<QvbfPageList> lists(starts.size());
    RunParts(static_cast<int>(starts.size()), [&](int part) {
        const size_t k = static_cast<size_t>(part);
        const int32_t last = k + 1 < starts.size() ? starts[k + 1] - 1 : n - 1;
        // Each part lays out into a list of its own: lists side by side in one vector share cache lines,
        // and every page one thread pushes would take them from the others.
        QvbfPageList own{{starts[k], 0}};
        PaginateRange(own, styles, width, height, starts[k], last, pageLimit);
        lists[k] = std::move(own);
    });
    // Each part ends on the page the next one begins with (the page after its break), unless an odd
    // style table kept a page open across the break; then, or when the pages reach the limit, the book
    // is laid out in one go instead.
    size_t total = 1;
    for (size_t k = 0; k < lists.size(); ++k)
    {
        if (k + 1 < lists.size() && !(lists[k].back() == QvbfPageStart{starts[k + 1], 0}))
            return false;
        total += lists[k].size() - 1;
    }
    if (total > pageLimit)
        return false;
    pages.clear();
    pages.reserve(total);
    for (size_t k = 0; k < lists.size(); ++k)
        pages.insert(pages.end(), lists[k].begin(), k + 1 < lists.size() ? lists[k].end() - 1 : lists[k].end());
    return true;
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
