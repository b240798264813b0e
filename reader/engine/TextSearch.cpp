/*
 * Turns a keyword into a list of hits, each with its page, position and snippet. The two book-wide
 * functions walk the pages in order and pass each text to the matching page function, which gets
 * the positions from findMatches and builds its results through hit. A hit's index refers to the
 * text that was really searched: for QVBF the text without blanks, for PDF the page text
 * unchanged, because there each position must also pick the character's box.
 */
#include "reader/engine/TextSearch.h"

#include "reader/engine/PdfDocument.h"

#include <QRegularExpression>

#include <algorithm>

namespace
{

const QString ellipsis = QStringLiteral("……");
const int snippetLength = 40;

SEARCHINFO hit(int index, int page, int offset, QString snippet)
{
    SEARCHINFO info;
    info.index = index;
    info.page = page;
    info.offset = offset;
    // The offset is counted from the start of the bare snippet, without the ellipsis put in front
    // here.
    info.text = ellipsis + snippet + ellipsis;
    return info;
}

} // namespace

QList<int> findMatches(const QString &text, const QString &keyword)
{
    QList<int> matches;
    if (keyword.isEmpty())
        return matches;
    // QString::count includes overlapping occurrences, so this is only an upper bound. For "aa" in
    // "aaaa" it is 3, but the matches are 0 and 2; the third search starts at 4, finds nothing and
    // ends the loop.
    const qsizetype occurrences = text.count(keyword);
    qsizetype from = 0;
    while (matches.size() < occurrences)
    {
        const qsizetype at = text.indexOf(keyword, from);
        if (at < 0)
            break;
        matches.append(static_cast<int>(at));
        from = at + keyword.size();
    }
    return matches;
}

QList<SEARCHINFO> searchQvbfPage(const QString &pageText, const QString &keyword, int page)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\r\\n]"));
    static const QRegularExpression lineBreaks(QStringLiteral("\\r|\\n"));
    QString text = pageText;
    text.remove(blanks);
    QList<SEARCHINFO> hits;
    for (int m : findMatches(text, keyword))
    {
        SEARCHINFO info;
        // A keyword of 40 characters or more fills the snippet alone, cut to its first 40. A
        // shorter one is shown with four characters before it where the page has them: a match at
        // 10 takes characters 6 to 45, with the keyword at offset 4.
        if (keyword.size() >= snippetLength)
            info = hit(m, page, 0, keyword.left(snippetLength));
        else if (m >= 4)
            info = hit(m, page, 4, text.mid(m - 4, snippetLength));
        else
            info = hit(m, page, m, text.mid(m, snippetLength - m));
        info.text.remove(lineBreaks);
        hits.append(info);
    }
    return hits;
}

QList<SEARCHINFO> searchPdfPage(const QString &pageText, const QList<QRectF> &boxes, const QString &keyword, int page)
{
    QList<SEARCHINFO> hits;
    const int length = static_cast<int>(keyword.size());
    for (int m : findMatches(pageText, keyword))
    {
        SEARCHINFO info;
        // Here the context is one character before the keyword and the length grows with it: a
        // three-character keyword at 10 takes 43 characters, starting at 9.
        if (length >= snippetLength)
            info = hit(m, page, 0, keyword.left(snippetLength));
        else if (m >= 1)
            info = hit(m, page, 1, pageText.mid(m - 1, length + snippetLength));
        else
            info = hit(m, page, 0, pageText.left(length + snippetLength));
        info.text.remove(QLatin1Char('\n'));
        // Text and boxes share their index. The second bound covers a box list shorter than the
        // text, and boxes without an area are left out, so a hit may have fewer boxes than the
        // keyword has characters.
        for (int i = m; i < m + length && i < boxes.size(); ++i)
        {
            const QRectF &box = boxes.at(i);
            if (box.x() == 0 && box.width() == 0)
                continue;
            if (box.width() > 0 && box.height() > 0)
                info.rects.append(box);
        }
        hits.append(info);
    }
    return hits;
}

QList<SEARCHINFO> searchQvbfBook(const std::function<QString(int)> &pageText, int pageCount, const QString &keyword)
{
    QList<SEARCHINFO> hits;
    for (int page = 0; page < pageCount; ++page)
        hits.append(searchQvbfPage(pageText(page), keyword, page));
    return hits;
}

QList<SEARCHINFO> searchPdfParts(const QList<PdfDocument *> &parts, const QString &keyword, int totalPageCount)
{
    QList<SEARCHINFO> hits;
    int pagesPerPart = 0;
    int total = 0;
    for (int d = 0; d < parts.size(); ++d)
    {
        // A null part counts as having no pages, so the loop below never dereferences it.
        int count = parts[d] ? std::max(parts[d]->pageCount(), 0) : 0;
        if (d == 0)
            pagesPerPart = count;
        total += count;
        // Cuts off the pages beyond the book's total. With two parts of 100 pages and a total of
        // 150, the second keeps 100 - (200 - 150) = 50; a further part gets a negative count and
        // is not searched.
        if (total > totalPageCount)
            count -= total - totalPageCount;
        for (int j = 0; j < count; ++j)
        {
            QList<QRectF> boxes;
            const QString text = parts[d]->pageText(j, boxes);
            hits.append(searchPdfPage(text, boxes, keyword, d * pagesPerPart + j));
        }
    }
    return hits;
}
