#include "EBookLib/Qvbf.h"

#include "EBookLib/ParallelRanges.h"
#include "EBookLib/QvbfParagraphTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The layout works in fixed cells: every character of a 'D' block takes its style's full-width cell,
// every character of an 'S' block the half-width cell. Inline runs ('P'), remark markers ('R') and
// illustrations ('I') take their own widths. Sums are kept in 64 bits, so widths and heights read
// from a file cannot overflow them.

namespace
{

struct Layout
{
    QvbfPageList &pages;
    int64_t x = 0;           // pen position on the current line
    int64_t y = 0;           // height used on the current page
    bool afterImage = false; // the last thing placed was an illustration
    bool carried = false;    // the current block already moved its last character to a new line

    void NewPage(int32_t paragraph, int64_t character)
    {
        pages.push_back({paragraph, static_cast<int32_t>(character)});
    }

    // The first line of a paragraph laid out in lines ('D', 'S', 'P'), height H. One that begins a line
    // opens a line of height lh (on a new page when the line does not fit) and starts at the indent; one
    // that continues a line takes a line only as the first thing on the page or after an illustration.
    void BeginParagraph(int32_t i, const QvbfParagraphRecord &record, int64_t lh, int64_t indent, int64_t H)
    {
        if (record.BeginsLine())
        {
            if (y + lh > H)
            {
                NewPage(i, 0);
                y = 0;
            }
            y += lh;
            x = indent;
        }
        else if (y == 0)
        {
            y = lh;
        }
        else if (afterImage)
        {
            y += lh;
        }
        afterImage = false;
    }
};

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
                         int32_t lastParagraph, size_t pageLimit) const
{
    Layout layout{pages};
    const int32_t n = m_paragraphCount;
    const int64_t W = width;
    const int64_t H = height;
    // Cells of a block that fit on an empty line, by style row and cell width (full, half): the same as
    // CellsThatFit gives at the start of a line, without a division per line.
    // The same for a line that starts at the first-line indent, the usual first line of a block.
    int64_t cellsPerLine[kQvbfStyleCount][2];
    int64_t indentOf[kQvbfStyleCount];
    int64_t cellsAfterIndent[kQvbfStyleCount][2];
    for (int row = 0; row < kQvbfStyleCount; ++row)
    {
        const int64_t cells[2] = {styles[row].fullWidth, styles[row].halfWidth};
        indentOf[row] = static_cast<int64_t>(m_firstLineIndent) * styles[row].fullWidth;
        for (int half = 0; half < 2; ++half)
        {
            cellsPerLine[row][half] = cells[half] > 0 ? std::max<int64_t>(W / cells[half], 1) : -1;
            cellsAfterIndent[row][half] =
                cells[half] > 0 ? CellsThatFit(W - indentOf[row], cells[half], 1, indentOf[row]) : -1;
        }
    }
    // Each paragraph's record is decoded once, as the one after the paragraph before it.
    if (first > lastParagraph)
        return;
    // Two records take turns as the current one and the one after it, so that none is copied.
    QvbfParagraphTable::Walk walk(*m_paragraphs, first);
    QvbfParagraphRecord turns[2];
    walk.Next(turns[0]);
    for (int32_t i = first; i <= lastParagraph && pages.size() <= pageLimit; ++i)
    {
        const QvbfParagraphRecord *record = &turns[(i - first) & 1];
        QvbfParagraphRecord &following = turns[(i - first + 1) & 1];
        const bool last = i == n - 1;
        if (!last)
            walk.Next(following);
        switch (record->kind)
        {
        case kQvbfPageBreak:
            if (layout.x != 0 || layout.y != 0)
            {
                if (!last)
                {
                    layout.NewPage(i + 1, 0);
                    layout.y = 0;
                    layout.x = 0;
                }
            }
            else
            {
                pages.back().paragraphIndex = i + 1;
            }
            break;

        case kQvbfIllustration:
        {
            layout.x = 0;
            const int64_t w = record->ImageWidth();
            int64_t h = record->ImageHeight();
            if (w > W)
                h = ScaleSize(h, w, W);
            if (layout.y == 0)
            {
                layout.y = h;
                if (h > H && !last)
                {
                    layout.NewPage(i + 1, 0);
                    layout.y = 0;
                }
            }
            else if (layout.y + h > H)
            {
                layout.NewPage(i, 0);
                layout.y = std::min(h, H);
                if (layout.y >= H && !last)
                {
                    layout.NewPage(i + 1, 0);
                    layout.y = 0;
                }
            }
            else
            {
                layout.y += h;
            }
            layout.afterImage = true;
            break;
        }

        case kQvbfFullWidthBlock:
        case kQvbfHalfWidthBlock:
        {
            const QvbfStyle &style = StyleOf(styles, record->style);
            const int64_t lh = style.lineHeight;
            const bool fullWidth = record->kind == kQvbfFullWidthBlock;
            const int64_t cw = fullWidth ? style.fullWidth : style.halfWidth;
            const int row = StyleRow(record->style);
            const int64_t perLine = cellsPerLine[row][fullWidth ? 0 : 1];
            const int64_t afterIndent = cellsAfterIndent[row][fullWidth ? 0 : 1];
            const int64_t indent = indentOf[row];
            const int64_t total = BlockCharacterCount(*record);
            int64_t r = total;
            layout.BeginParagraph(i, *record, lh, static_cast<int64_t>(m_firstLineIndent) * style.fullWidth, H);
            layout.carried = false;

            const QvbfParagraphRecord *next = last ? nullptr : &following;
            while (r > 0 && pages.size() <= pageLimit)
            {
                const int64_t fit = layout.x == 0 && perLine > 0       ? perLine
                                    : layout.x == indent && afterIndent >= 0 ? afterIndent
                                                                             : CellsThatFit(W - layout.x, cw, r, layout.x);
                if (fit < r)
                {
                    layout.y += lh;
                    r -= fit;
                    if (layout.y > H)
                    {
                        layout.NewPage(i, total - r);
                        layout.y = lh;
                    }
                    layout.x = 0;
                }
                else if (!layout.carried && next != nullptr &&
                         (next->kind == kQvbfInlineRun || next->kind == kQvbfRemark) &&
                         layout.x + r * cw + RunWidth(styles, *next) > W)
                {
                    // The last character goes to a new line together with the inline paragraph after it.
                    layout.y += lh;
                    r = 1;
                    if (layout.y > H)
                    {
                        layout.NewPage(i, total - 1);
                        layout.y = lh;
                    }
                    layout.x = 0;
                    layout.carried = true;
                }
                else
                {
                    layout.x += r * cw;
                    r = 0;
                }
            }
            break;
        }

        case kQvbfInlineRun:
        {
            const QvbfStyle &style = StyleOf(styles, record->style);
            layout.BeginParagraph(i, *record, style.lineHeight,
                                  static_cast<int64_t>(m_firstLineIndent) * style.fullWidth, H);
            layout.x = std::min(layout.x + RunWidth(styles, *record), W);
            break;
        }

        case kQvbfRemark:
        {
            const QvbfStyle &style = StyleOf(styles, record->style);
            if (layout.y == 0)
                layout.y = style.remarkHeight;
            else if (layout.afterImage)
                layout.y += style.remarkHeight;
            layout.afterImage = false;
            layout.x += style.remarkWidth;
            break;
        }

        default:
            break;
        }
    }
}
