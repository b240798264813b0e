#pragma once

// The geometry and position rules behind underlines, notes and bookmarks of a QVBF page: where the
// selection bubble goes, which drawn underline a point hits, how a stored underline is cut to the shown
// page and whether a page counts as bookmarked. Plain functions, so that they can be checked by tables.

#include "reader/view/PageHtml.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace qvbfmarks
{

inline const QString kDefaultNoteColor = QStringLiteral("#6BC468");

// One look of the bubble: the height above the point from which it opens upwards, and its size.
struct BubbleMode
{
    int threshold;
    int width;
    int height;
};

// Mode 0 the bubble, 1 the note viewer, 2 the note editor (anything else counts as 0).
BubbleMode bubbleMode(int mode);

// Where the arrow sits (0 above/left, 1 below/left, 2 below/right, 3 above/right) for a point in a
// page view whose right edge is rightEdge.
int bubbleArrow(int x, int y, int mode, int rightEdge);

// Top-left corner of a bubble of the size for the arrow and the point; offset is what lies left of the
// page area (side bar and its toggle).
QPoint bubblePosition(int arrow, int x, int y, int width, int height, int arrowOffset, int gap, int offset);

// The area the page script reports for one drawn underline: from (left, top) on its first line to
// (right, bottom) on its last line; height is the line height.
struct NoteRect
{
    QString key;
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int height = 0;
};

// The answer of the page script's rectangle call: a JSON array of JSON texts. Repeated entries count
// once; entries that do not parse are left out; an answer that does not parse gives none.
QList<NoteRect> parseNoteRects(const QString &answer);

// Whether the point lies on the underline (not left of its start on the first line, not right of its
// end on the last line).
bool rectContains(const NoteRect &rect, int x, int y);

// Whether the underline from start to end ("paragraph_character") covers the key's character.
bool recordCoversKey(const QString &start, const QString &end, const QString &key);

// A stretch of text from (startParagraph, startCharacter) to (endParagraph, endCharacter).
struct TextSpan
{
    int startParagraph = 0;
    int startCharacter = 0;
    int endParagraph = 0;
    int endCharacter = 0;
    bool operator==(const TextSpan &other) const = default;
};

// The part of an underline that the page from pageStart to (pageEndParagraph, pageEndLength) shows, or
// nothing when it shows none of it. A page end with a zero value shows no underlines.
std::optional<TextSpan> clipToPage(const TextSpan &underline, QPair<int, int> pageStart, int pageEndParagraph,
                                   int pageEndLength);

// What the add-bookmark button of a shown page says.
enum class MarkButtonState
{
    Marked,
    Unmarked,
    Unchanged,
};

// positions: the book's bookmark positions ("paragraph_character") in reading order; page: the index of
// the shown page; pageEndParagraph: the page end of that page.
MarkButtonState bookmarkState(const QStringList &positions, int page, int pageCount, bool doublePage,
                              const pagehtml::PageStarts &pageStarts, int pageEndParagraph);

// Where a note icon (13 x 13) goes for an underline ending at (right, bottom) on a line of the height.
QPoint noteIconPosition(int right, int bottom, int lineHeight);

} // namespace qvbfmarks
