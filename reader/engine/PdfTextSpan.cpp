#include "reader/engine/PdfTextSpan.h"

#include <algorithm>

QString PdfTextSpan::text() const
{
    QString text;
    text.reserve(length());
    for (const PdfTextChar &ch : m_chars)
        text.append(QChar(static_cast<char16_t>(ch.code)));
    return text;
}

QRectF pdfCharBox(const fz_quad &quad)
{
    const fz_rect rect = fz_rect_from_quad(quad);
    const double x0 = std::min(rect.x0, rect.x1), x1 = std::max(rect.x0, rect.x1);
    const double y0 = std::min(rect.y0, rect.y1), y1 = std::max(rect.y0, rect.y1);
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

namespace
{

// MuPDF expands a ligature into its letters, giving the first the whole glyph box and the others none.
// The letters share the glyph's box instead, so each of them can be selected and highlighted.
void shareLigatureBoxes(QList<PdfTextChar> &chars, int first, int end)
{
    const int count = end - first;
    if (count < 2)
        return;
    const QRectF glyph = chars[first].box;
    const double width = glyph.width() / count;
    for (int i = 0; i < count; ++i)
        chars[first + i].box = QRectF(glyph.x() + i * width, glyph.y(), width, glyph.height());
}

void shareLigatureBoxes(QList<PdfTextChar> &chars)
{
    int first = 0;
    for (int i = 1; i <= chars.size(); ++i)
    {
        const bool continues = i < chars.size() && chars[i].box.width() == 0 && chars[first].box.width() > 0 &&
                               qAbs(chars[i].box.x() - chars[first].box.right()) < 0.01 &&
                               qAbs(chars[i].box.y() - chars[first].box.y()) < 0.01;
        if (continues)
            continue;
        shareLigatureBoxes(chars, first, i);
        first = i;
    }
}

bool isSpace(int code)
{
    return code < 0x10000 && QChar(static_cast<char16_t>(code)).isSpace();
}

bool isPrintable(int code)
{
    return code > 0 && code < 0x10000 && QChar(static_cast<char16_t>(code)).isPrint();
}

void appendChar(QString &text, QList<QRectF> &boxes, QChar ch, const QRectF &box)
{
    text.append(ch);
    boxes.append(box);
}

// Between two spans of a line a space stands for the gap, half as wide as the last character.
void appendSpanSeparator(QString &text, QList<QRectF> &boxes)
{
    if (text.endsWith(QLatin1Char(' ')))
        return;
    QRectF box;
    if (!boxes.isEmpty())
    {
        const QRectF &last = boxes.last();
        box = QRectF(last.x() + last.width(), last.y(), last.width() * 0.5, last.height());
    }
    appendChar(text, boxes, QLatin1Char(' '), box);
}

void turnTrailingSpaceIntoLineFeed(QString &text, QList<QRectF> &boxes)
{
    text[text.size() - 1] = QLatin1Char('\n');
    boxes.last() = QRectF();
}

// Whether the previous line's last character and the line's first one belong to scripts written
// without blanks between words (the CJK blocks start at U+2E80).
bool runsOnAcrossLines(QChar last, const PdfTextLine &line)
{
    for (const PdfTextSpan &span : line)
        if (span.length() > 0)
            return last.unicode() >= 0x2E80 && span.charCode(0) >= 0x2E80;
    return true;
}

enum class TextKind
{
    Document,
    PageContent
};

QString buildText(const QList<PdfTextLine> &lines, QList<QRectF> &boxes, TextKind kind)
{
    QString text;
    for (const PdfTextLine &line : lines)
    {
        // In scripts that put blanks between words, the last word of one line and the first of the next
        // are two words; Chinese and Japanese text runs on across the line break.
        if (kind == TextKind::Document && !text.isEmpty() && !text.endsWith(QLatin1Char('\n')) &&
            !runsOnAcrossLines(text.back(), line))
            appendChar(text, boxes, QLatin1Char('\n'), QRectF());
        for (int s = 0; s < line.size(); ++s)
        {
            const PdfTextSpan &span = line[s];
            for (int i = 0; i < span.length(); ++i)
            {
                const int code = span.charCode(i);
                if (isSpace(code))
                    appendChar(text, boxes, QLatin1Char(' '), span.charBox(i));
                else if (isPrintable(code))
                    appendChar(text, boxes, QChar(static_cast<char16_t>(code)), span.charBox(i));
                else
                    appendChar(text, boxes, QLatin1Char('?'), span.charBox(i));
            }
            if (span.length() > 0 && s + 1 < line.size())
                appendSpanSeparator(text, boxes);
        }
        if (text.endsWith(QLatin1Char(' ')))
            turnTrailingSpaceIntoLineFeed(text, boxes);
        else if (kind == TextKind::PageContent && !boxes.isEmpty() && boxes.last().width() > 0 &&
                 boxes.last().height() > 0)
            appendChar(text, boxes, QLatin1Char('\n'), QRectF());
    }
    return text;
}

} // namespace

// A span is a run of characters of the same font and the same size within one line. MuPDF's structured
// text has lines of characters only, so spans are formed here by that rule.
QList<PdfTextLine> pdfTextLines(fz_stext_page *page)
{
    QList<PdfTextLine> lines;
    if (!page)
        return lines;
    for (fz_stext_block *block = page->first_block; block; block = block->next)
    {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next)
        {
            PdfTextLine spans;
            QList<PdfTextChar> chars;
            const fz_stext_char *spanStart = nullptr;
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next)
            {
                if (spanStart && (ch->font != spanStart->font || ch->size != spanStart->size))
                {
                    shareLigatureBoxes(chars);
                    spans.append(PdfTextSpan(std::move(chars)));
                    chars = {};
                }
                if (chars.isEmpty())
                    spanStart = ch;
                chars.append(PdfTextChar{ch->c, pdfCharBox(ch->quad)});
            }
            if (!chars.isEmpty())
            {
                shareLigatureBoxes(chars);
                spans.append(PdfTextSpan(std::move(chars)));
            }
            lines.append(spans);
        }
    }
    return lines;
}

QString documentPageText(const QList<PdfTextLine> &lines, QList<QRectF> &boxes)
{
    return buildText(lines, boxes, TextKind::Document);
}

QString pageContentText(const QList<PdfTextLine> &lines, QList<QRectF> &boxes)
{
    return buildText(lines, boxes, TextKind::PageContent);
}
