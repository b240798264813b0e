#pragma once

// Text selection over a page's characters, in page space: which characters lie between two points and
// which line pieces they cover.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

struct PageRangeSelection
{
    int first = -1;
    int last = -1;
};

// Walks the character boxes from the one at start to the one at end. With insideMatching a point matches
// the box that holds it; otherwise the start matches a box at its top-left corner and the end one at its
// bottom-right corner. With record, every line piece passed is appended to lineBoxes (no empty box, no
// box twice) and, when both ends were found, selectedText is the text between them, with a leading line
// feed when the selection starts a line.
PageRangeSelection selectTextRange(const QString &text, const QList<QRectF> &boxes, const QPointF &start,
                                   const QPointF &end, bool insideMatching, bool record, QList<QRectF> &lineBoxes,
                                   QString &selectedText);

// Which of the press point and the mouse point the selection starts at (label pixels). pressedHeight is
// the height of the pressed character in the same pixels. True: the mouse point starts.
bool selectionStartsAtMouse(const QPoint &press, const QPoint &mouse, int pressedHeight);
