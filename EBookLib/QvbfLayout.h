#pragma once

// One pass of the QVBF layout, fed one paragraph record at a time (QvbfPagination.cpp has the rules in
// words). The layout of a whole book, of a range of it, and of the parts laid out side by side all go
// through it, so they cannot differ.
//
// The layout works in fixed cells: every character of a 'D' block takes its style's full-width cell,
// every character of an 'S' block the half-width cell. Inline runs ('P'), remark markers ('R') and
// illustrations ('I') take their own widths. Sums are kept in 64 bits, so widths and heights read from a
// file cannot overflow them.

#include "EBookLib/Qvbf.h"
#include "EBookLib/QvbfRemarkLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// What a layout reads for every paragraph and works out once: the style table, the page size, and the
// cells of a block that fit on an empty line and on a line that starts at the first-line indent (the same
// as CellsThatFit gives there, without a division per line), by style row and cell width (full, half).
struct QvbfLayoutMetrics
{
    QvbfLayoutMetrics(const QvbfStyle *styleTable, int32_t width, int32_t height, int firstLineIndent, size_t limit)
        : styles(styleTable), W(width), H(height), indent(firstLineIndent), pageLimit(limit)
    {
        for (int row = 0; row < kQvbfStyleCount; ++row)
        {
            const int64_t cells[2] = {styles[row].fullWidth, styles[row].halfWidth};
            indentOf[row] = static_cast<int64_t>(indent) * styles[row].fullWidth;
            for (int half = 0; half < 2; ++half)
            {
                cellsPerLine[row][half] = cells[half] > 0 ? std::max<int64_t>(W / cells[half], 1) : -1;
                cellsAfterIndent[row][half] =
                    cells[half] > 0 ? QVBF::CellsThatFit(W - indentOf[row], cells[half], 1, indentOf[row]) : -1;
                Lines &lines = linesOf[row][half];
                lines.cell = cells[half];
                lines.height = styles[row].lineHeight;
                lines.perLine = cellsPerLine[row][half];
                lines.afterIndent = cellsAfterIndent[row][half];
                lines.indent = indentOf[row];
                lines.counted = cells[half] > 0 && lines.height > 0 && lines.indent >= 0;
            }
        }
    }

    const QvbfStyle *styles;
    int64_t W;
    int64_t H;
    int indent;
    // A layout stops once its page list holds more pages than this.
    size_t pageLimit;
    int64_t cellsPerLine[kQvbfStyleCount][2];
    int64_t indentOf[kQvbfStyleCount];
    int64_t cellsAfterIndent[kQvbfStyleCount][2];
    // The same together for the blocks whose lines can be counted rather than laid out one by one:
    // cells and lines that take room, an indent that does not reach back.
    struct Lines
    {
        int64_t cell;
        int64_t height;
        int64_t perLine;
        int64_t afterIndent;
        int64_t indent;
        bool counted;
    };
    Lines linesOf[kQvbfStyleCount][2];
};

// Where a layout stands between two paragraphs, besides its page list: the last page of the list is the
// open one.
struct QvbfLayoutPen
{
    int64_t x = 0;           // pen position on the current line
    int64_t y = 0;           // height used on the current page
    bool afterImage = false; // the last thing placed was an illustration

    // Whether a layout continues from here as it would from other: the open page aside, only the pen
    // counts; whether an illustration came last is read only once something stands on the page (y > 0).
    bool SameAs(const QvbfLayoutPen &other) const
    {
        return x == other.x && y == other.y && (y == 0 || afterImage == other.afterImage);
    }
};

class QvbfLayout
{
public:
    QvbfLayout(QvbfPageList &pages, const QvbfLayoutMetrics &metrics) : m_pages(pages), m_metrics(metrics) {}

    QvbfLayoutPen &Pen() { return m_pen; }
    const QvbfLayoutPen &Pen() const { return m_pen; }
    bool Full() const { return m_pages.size() > m_metrics.pageLimit; }
    // Pages this layout added to its list.
    size_t PagesAdded() const { return m_pagesAdded; }

    // A page the layout of paragraph i worked out elsewhere opened, at character (QvbfLaneSteps).
    void AddPage(int32_t i, int64_t character) { NewPage(i, character); }

    // Lays out paragraph i; next is the paragraph after it, null when i is the book's last. Not for a
    // full layout: its pages are not used.
    void Place(int32_t i, const QvbfParagraphRecord &record, const QvbfParagraphRecord *next)
    {
        if (!PlacedOnOpenPage(record, next))
            PlaceAnyhow(i, record, next);
    }

private:
    // Most paragraphs are blocks that begin a line and end on the page they begin on: their lines are
    // counted, with the same result as PlaceBlock. False (the pen untouched) for any other paragraph.
    bool PlacedOnOpenPage(const QvbfParagraphRecord &record, const QvbfParagraphRecord *next)
    {
        if ((record.kind != kQvbfFullWidthBlock && record.kind != kQvbfHalfWidthBlock) || !record.BeginsLine())
            return false;
        const QvbfLayoutMetrics::Lines &lines =
            m_metrics.linesOf[QVBF::StyleRow(record.style)][record.kind == kQvbfFullWidthBlock ? 0 : 1];
        const int64_t firstLine = m_pen.y + lines.height;
        if (!lines.counted || firstLine > m_metrics.H)
            return false;
        // A damaged width field can make the count negative: such a block lays out nothing.
        const int64_t total = std::max<int64_t>(QVBF::BlockCharacterCount(record), 0);
        const int64_t rest = total - std::min(total, lines.afterIndent);
        int64_t y = firstLine;
        int64_t lineStart = lines.indent;
        int64_t lastCells = total;
        if (rest > 0)
        {
            // The first line holds afterIndent cells, every further one perLine, the last the rest. Both
            // fit in 32 bits: a block has fewer than 2^31 cells, a line no more than the page is wide.
            const int64_t moreLines =
                static_cast<uint32_t>(rest - 1) / static_cast<uint32_t>(lines.perLine) + int64_t{1};
            y += moreLines * lines.height;
            if (y > m_metrics.H)
                return false;
            lineStart = 0;
            lastCells = rest - (moreLines - 1) * lines.perLine;
        }
        const int64_t x = lineStart + lastCells * lines.cell;
        // The last character would move on with an inline paragraph that does not fit after it.
        if (next != nullptr && (next->kind == kQvbfInlineRun || next->kind == kQvbfRemark) &&
            x + QVBF::RunWidth(m_metrics.styles, *next) > m_metrics.W)
            return false;
        m_pen.x = x;
        m_pen.y = y;
        m_pen.afterImage = false;
        return true;
    }

    void PlaceAnyhow(int32_t i, const QvbfParagraphRecord &record, const QvbfParagraphRecord *next)
    {
        const bool last = next == nullptr;
        const int64_t W = m_metrics.W;
        const int64_t H = m_metrics.H;
        switch (record.kind)
        {
        case kQvbfPageBreak:
            if (m_pen.x != 0 || m_pen.y != 0)
            {
                if (!last)
                {
                    NewPage(i + 1, 0);
                    m_pen.y = 0;
                    m_pen.x = 0;
                }
            }
            else
            {
                m_pages.back().paragraphIndex = i + 1;
            }
            break;

        case kQvbfIllustration: {
            m_pen.x = 0;
            const int64_t w = record.ImageWidth();
            int64_t h = record.ImageHeight();
            if (w > W)
                h = QVBF::ScaleSize(h, w, W);
            if (m_pen.y == 0)
            {
                m_pen.y = h;
                if (h > H && !last)
                {
                    NewPage(i + 1, 0);
                    m_pen.y = 0;
                }
            }
            else if (m_pen.y + h > H)
            {
                NewPage(i, 0);
                m_pen.y = std::min(h, H);
                if (m_pen.y >= H && !last)
                {
                    NewPage(i + 1, 0);
                    m_pen.y = 0;
                }
            }
            else
            {
                m_pen.y += h;
            }
            m_pen.afterImage = true;
            break;
        }

        case kQvbfFullWidthBlock:
        case kQvbfHalfWidthBlock:
            PlaceBlock(i, record, next);
            break;

        case kQvbfInlineRun: {
            const QvbfStyle &style = QVBF::StyleOf(m_metrics.styles, record.style);
            BeginParagraph(i, record, style.lineHeight, static_cast<int64_t>(m_metrics.indent) * style.fullWidth);
            m_pen.x = std::min(m_pen.x + QVBF::RunWidth(m_metrics.styles, record), W);
            break;
        }

        case kQvbfRemark:
            PlaceRemark(i, record);
            break;

        default:
            break;
        }
    }

    // A remark marker: on its own line after an illustration, else after what the line holds, or at the
    // start of the next line (QvbfRemarkLines.h).
    void PlaceRemark(int32_t i, const QvbfParagraphRecord &record)
    {
        const QvbfStyle &style = QVBF::StyleOf(m_metrics.styles, record.style);
        if (m_pen.y == 0)
        {
            m_pen.y = style.remarkHeight;
        }
        else if (m_pen.afterImage)
        {
            m_pen.y += style.remarkHeight;
        }
        else if (qvbfremark::Wraps(m_pen.x, style, m_metrics.W))
        {
            m_pen.x = 0;
            m_pen.y += qvbfremark::LineHeight(style);
            if (m_pen.y > m_metrics.H)
            {
                NewPage(i, 0);
                m_pen.y = style.remarkHeight;
            }
        }
        m_pen.afterImage = false;
        m_pen.x += qvbfremark::Advance(style);
    }

    void NewPage(int32_t paragraph, int64_t character)
    {
        m_pages.push_back({paragraph, static_cast<int32_t>(character)});
        ++m_pagesAdded;
    }

    // The first line of a paragraph laid out in lines ('D', 'S', 'P') with line height lh. One that
    // begins a line opens a line (on a new page when the line does not fit) and starts at the indent; one
    // that continues a line takes a line only as the first thing on the page or after an illustration.
    void BeginParagraph(int32_t i, const QvbfParagraphRecord &record, int64_t lh, int64_t indent)
    {
        if (record.BeginsLine())
        {
            if (m_pen.y + lh > m_metrics.H)
            {
                NewPage(i, 0);
                m_pen.y = 0;
            }
            m_pen.y += lh;
            m_pen.x = indent;
        }
        else if (m_pen.y == 0)
        {
            m_pen.y = lh;
        }
        else if (m_pen.afterImage)
        {
            m_pen.y += lh;
        }
        m_pen.afterImage = false;
    }

    void PlaceBlock(int32_t i, const QvbfParagraphRecord &record, const QvbfParagraphRecord *next)
    {
        const QvbfStyle &style = QVBF::StyleOf(m_metrics.styles, record.style);
        const int64_t lh = style.lineHeight;
        const bool fullWidth = record.kind == kQvbfFullWidthBlock;
        const int64_t cw = fullWidth ? style.fullWidth : style.halfWidth;
        const int row = QVBF::StyleRow(record.style);
        const int64_t perLine = m_metrics.cellsPerLine[row][fullWidth ? 0 : 1];
        const int64_t afterIndent = m_metrics.cellsAfterIndent[row][fullWidth ? 0 : 1];
        const int64_t indent = m_metrics.indentOf[row];
        const int64_t W = m_metrics.W;
        const int64_t total = QVBF::BlockCharacterCount(record);
        int64_t r = total;
        BeginParagraph(i, record, lh, static_cast<int64_t>(m_metrics.indent) * style.fullWidth);
        // Whether the block already moved its last character to a new line.
        bool carried = false;

        while (r > 0 && !Full())
        {
            if (m_pen.x == 0 && perLine > 0 && lh > 0 && r > perLine && m_pen.y <= m_metrics.H)
            {
                // The full lines that still fit on the page, in one step rather than one by one.
                const int64_t lines = std::min((r - 1) / perLine, (m_metrics.H - m_pen.y) / lh);
                m_pen.y += lines * lh;
                r -= lines * perLine;
            }
            const int64_t fit = m_pen.x == 0 && perLine > 0 ? perLine
                                : m_pen.x == indent && afterIndent >= 0
                                    ? afterIndent
                                    : QVBF::CellsThatFit(W - m_pen.x, cw, r, m_pen.x);
            if (fit < r)
            {
                m_pen.y += lh;
                r -= fit;
                if (m_pen.y > m_metrics.H)
                {
                    NewPage(i, total - r);
                    m_pen.y = lh;
                }
                m_pen.x = 0;
            }
            else if (!carried && next != nullptr && (next->kind == kQvbfInlineRun || next->kind == kQvbfRemark) &&
                     m_pen.x + r * cw + QVBF::RunWidth(m_metrics.styles, *next) > W)
            {
                // The last character goes to a new line together with the inline paragraph after it.
                m_pen.y += lh;
                r = 1;
                if (m_pen.y > m_metrics.H)
                {
                    NewPage(i, total - 1);
                    m_pen.y = lh;
                }
                m_pen.x = 0;
                carried = true;
            }
            else
            {
                m_pen.x += r * cw;
                r = 0;
            }
        }
    }

    QvbfPageList &m_pages;
    const QvbfLayoutMetrics &m_metrics;
    QvbfLayoutPen m_pen;
    size_t m_pagesAdded = 0;
};
