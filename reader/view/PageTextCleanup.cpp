/*
 * Repairs extracted page text so that it reads in order and breaks only where a paragraph does.
 * cleanUpPageText runs the steps in a fixed order: unreadable text is emptied, stray leading
 * characters are moved, invisible ones dropped, and wrapped lines joined. Each step edits the text
 * and its boxes in parallel, so index i must mean the same character in both.
 */
#include "reader/view/PageTextCleanup.h"

#include <algorithm>

namespace
{

bool isEmptyBox(const QRectF &box)
{
    return box.width() == 0 && box.height() == 0;
}

} // namespace

bool isUnreadableText(const QString &text)
{
    // Empty text also counts as unreadable, which lets cleanUpPageText call front() after this
    // check.
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch == QLatin1Char('?') || ch.isSpace(); });
}

// Takes characters off the front one by one and puts each behind the last one that lies higher, or
// at the same height and further left. With a page number at the bottom, "12", a line feed and
// "Body" become "Body12": 2 lands behind 1, and the line feed reached next is dropped and ends the
// loop. A character with nothing before it goes back to the front.
void reorderLeadingText(QString &text, QList<QRectF> &boxes)
{
    // Every character moves at most once in total, so the loop ends whatever the boxes are.
    for (qsizetype moves = 0; !text.isEmpty() && moves <= text.size(); ++moves)
    {
        const QChar ch = text.front();
        const QRectF box = boxes.front();
        text.remove(0, 1);
        boxes.removeFirst();
        if (isEmptyBox(box))
            return;
        qsizetype after = -1;
        for (qsizetype i = boxes.size() - 1; i >= 0; --i)
        {
            const QRectF &other = boxes.at(i);
            if (isEmptyBox(other))
                continue;
            if (other.y() < box.y() || (other.y() == box.y() && other.right() < box.right()))
            {
                after = i;
                break;
            }
        }
        if (after < 0)
        {
            text.prepend(ch);
            boxes.prepend(box);
            return;
        }
        text.insert(after + 1, ch);
        boxes.insert(after + 1, box);
    }
}

void dropInvisibleChars(QString &text, QList<QRectF> &boxes)
{
    QString keptText;
    QList<QRectF> keptBoxes;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QRectF &box = boxes.at(i);
        const bool noWidth = box.width() == 0 && box.height() != 0 && text.at(i) != QLatin1Char(' ');
        if (noWidth || text.at(i) == QChar(0x2003))
            continue;
        keptText.append(text.at(i));
        keptBoxes.append(box);
    }
    text = keptText;
    boxes = keptBoxes;
}

void joinLines(QString &text, QList<QRectF> &boxes)
{
    // The narrowest character, at most 20, is the tolerance for an indent. With a margin of 50 and
    // a narrowest width of 8, a line at 52 is joined and one at 70 keeps its line feed.
    double narrowest = 20.0;
    for (const QRectF &box : boxes)
        if (box.width() > 0 && box.height() > 0)
            narrowest = std::min(narrowest, box.width());
    bool marginFound = false;
    double margin = 0;
    for (qsizetype p = 2; p < boxes.size(); ++p)
    {
        if (!isEmptyBox(boxes.at(p)) && isEmptyBox(boxes.at(p - 1)))
        {
            margin = marginFound ? std::min(margin, boxes.at(p).x()) : boxes.at(p).x();
            marginFound = true;
        }
    }
    // From the end, so that removing a line feed leaves the positions still to visit in place.
    for (qsizetype p = boxes.size() - 1; p > 1; --p)
    {
        if (!isEmptyBox(boxes.at(p - 1)) || boxes.at(p).x() - margin >= narrowest)
            continue;
        if (text.at(p - 2).isLetter())
        {
            // The space keeps the line feed's empty box, so both sequences stay the same length.
            text[int(p - 1)] = QLatin1Char(' ');
        }
        else
        {
            text.remove(p - 1, 1);
            boxes.removeAt(p - 1);
        }
    }
}

void cleanUpPageText(QString &text, QList<QRectF> &boxes)
{
    if (isUnreadableText(text))
    {
        text.clear();
        boxes.clear();
        return;
    }
    if (text.front().isDigit() || text.front().isSpace())
        reorderLeadingText(text, boxes);
    // This must come before joinLines, which judges an indent by the first box after a line feed:
    // an em space left at the margin would make an indented line look flush.
    dropInvisibleChars(text, boxes);
    joinLines(text, boxes);
}
