/*
 * Finds the run of characters between two points on a page and merges their boxes into one
 * rectangle per line piece. selectTextRange does this in a single pass, with the corner tests and
 * appendLine as its helpers; it relies on text and boxes having one entry per character in the
 * same order. selectionStartsAtMouse decides which of two drag points comes first, the order in
 * which selectTextRange needs its start and end.
 */
#include "reader/view/PageSelection.h"

#include <QPoint>

#include <cmath>

namespace
{

void appendLine(QList<QRectF> &lineBoxes, const QRectF &line)
{
    if (line.isEmpty() || lineBoxes.contains(line))
        return;
    lineBoxes.append(line);
}

// The corner test also applies when insideMatching finds no hit. It allows 1 unit sideways and one
// box height up or down: a box with left 100, top 50 and height 12 accepts the point (101, 60).
bool startMatches(const QRectF &box, const QPointF &point, bool insideMatching)
{
    if (insideMatching && box.contains(point))
        return true;
    return std::abs(point.x() - box.left()) <= 1 && std::abs(point.y() - box.top()) <= box.height();
}

bool endMatches(const QRectF &box, const QPointF &point, bool insideMatching)
{
    if (insideMatching && box.contains(point))
        return true;
    return std::abs(point.x() - box.right()) <= 1 && std::abs(point.y() - box.bottom()) <= box.height();
}

} // namespace

PageRangeSelection selectTextRange(const QString &text, const QList<QRectF> &boxes, const QPointF &start,
                                   const QPointF &end, bool insideMatching, bool record, QList<QRectF> &lineBoxes,
                                   QString &selectedText)
{
    PageRangeSelection range;
    bool inLine = false;
    QRectF line;
    for (int i = 0; i < boxes.size(); ++i)
    {
        const QRectF &box = boxes.at(i);
        if (inLine)
        {
            const int top = int(box.top());
            const int bottom = int(line.bottom());
            // A box whose overlap with the line is under half the line's height opens a new line.
            // For a line from 100 to 120, a top of 105 overlaps by 15 and joins, while 115
            // overlaps by 5 and does not.
            if (top >= bottom || bottom - top < int(line.height()) / 2)
            {
                if (record)
                    appendLine(lineBoxes, line);
                line = box;
            }
            else
            {
                line = line.united(box);
            }
        }
        if (range.first < 0 && startMatches(box, start, insideMatching))
        {
            range.first = i;
            line = box;
            inLine = true;
        }
        if (endMatches(box, end, insideMatching))
        {
            range.last = i;
            if (record)
            {
                // The current line is stored only when the next one begins, so the last line has
                // to be added here before leaving the loop.
                if (inLine)
                    appendLine(lineBoxes, line);
                break;
            }
        }
    }
    if (record && range.first >= 0 && range.last >= range.first)
    {
        selectedText = text.mid(range.first, range.last - range.first + 1);
        if (range.first == 0 || text.at(range.first - 1) == QLatin1Char('\n'))
            selectedText.prepend(QLatin1Char('\n'));
    }
    return range;
}

bool selectionStartsAtMouse(const QPoint &press, const QPoint &mouse, int pressedHeight)
{
    const int dy = std::abs(mouse.y() - press.y());
    if (mouse.x() < press.x() && mouse.y() > press.y())
        return false;
    // Within one character height both points count as on the same line, so only the horizontal
    // order matters.
    if (dy < pressedHeight)
        return mouse.x() <= press.x();
    return mouse.x() <= press.x() || mouse.y() <= press.y();
}
