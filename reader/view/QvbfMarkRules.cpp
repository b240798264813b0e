/*
 * Works out where bubbles, note underlines and bookmarks fall, from plain numbers and text and
 * without keeping any state. Text positions are written as "paragraph_character" and compared by
 * paragraph first. For a bubble, bubbleArrow() picks the side and its result goes to
 * bubblePosition(), so the two must agree on what the arrow numbers mean. Note rectangles are read
 * from JSON by parseNoteRects() and can then be tested against a point with rectContains().
 */
#include "reader/view/QvbfMarkRules.h"

#include "reader/data/Json.h"

namespace qvbfmarks
{

namespace
{

// A place in the text. While valid is false the zeros mean nothing, since 0_0 is itself a readable
// position.
struct Position
{
    int paragraph = 0;
    int character = 0;
    bool valid = false;
};

Position positionOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('_'));
    // Only the number of parts decides validity: "3_15" gives paragraph 3, character 15, while "3"
    // or "3_1_5" is invalid.
    if (parts.size() != 2)
        return {};
    return {parts[0].toInt(), parts[1].toInt(), true};
}

bool before(int paragraph, int character, int otherParagraph, int otherCharacter)
{
    // The character counts only within the same paragraph, so 2_90 comes before 3_0.
    return paragraph < otherParagraph || (paragraph == otherParagraph && character < otherCharacter);
}

} // namespace

BubbleMode bubbleMode(int mode)
{
    switch (mode)
    {
    case 1:
        return {140, 437, 140};
    case 2:
        return {194, 446, 194};
    // Also serves mode 0, the bubble without a note.
    default:
        return {121, 317, 111};
    }
}

// Arrows 0 and 3 put the bubble above the point, 1 and 2 below it; 2 and 3 let it extend to the
// left where it would cross the right edge. In mode 1 with the edge at 1000, the point (700, 300)
// gives 3 because 700 + 437 is too far, (700, 100) gives 2 and (200, 100) gives 1. Exactly at the
// threshold, the width is not considered.
int bubbleArrow(int x, int y, int mode, int rightEdge)
{
    const BubbleMode look = bubbleMode(mode);
    const bool tooWide = x + look.width > rightEdge;
    if (y > look.threshold)
        return tooWide ? 3 : 0;
    if (y == look.threshold)
        return 0;
    return tooWide ? 2 : 1;
}

// With width 317, height 111, arrow offset 28, gap 15 and offset 0, arrow 0 at (200, 300) gives
// (172, 174), and the shift below makes that (196, 174).
QPoint bubblePosition(int arrow, int x, int y, int width, int height, int arrowOffset, int gap, int offset)
{
    QPoint at;
    switch (arrow)
    {
    case 0:
        at = QPoint(x - arrowOffset + offset, y - height - gap);
        break;
    case 1:
        at = QPoint(x - arrowOffset + offset, y + gap);
        break;
    case 2:
        at = QPoint(x - width + offset + arrowOffset, y + gap);
        break;
    case 3:
        at = QPoint(x - width + offset + arrowOffset, y - height - gap);
        break;
    default:
        at = QPoint(arrowOffset, arrowOffset);
        break;
    }
    // The shift of 24 applies only to a position that is not already off the left side: -1 becomes
    // 0, but 0 becomes 24.
    at.setX(at.x() < 0 ? 0 : at.x() + 24);
    if (at.y() < 0)
        at.setY(0);
    return at;
}

QList<NoteRect> parseNoteRects(const QString &answer)
{
    QStringList entries;
    for (const QVariant &entry : parseJson(answer).toList())
    {
        // Each entry is itself a string of JSON. Repeats are dropped by comparing that whole
        // string, so two boxes with the same RUID but different edges both stay, in their order.
        const QString text = entry.toString();
        if (!entries.contains(text))
            entries.append(text);
    }
    QList<NoteRect> rects;
    for (const QString &text : entries)
    {
        const QVariantMap object = parseJson(text).toMap();
        // An entry that yields no object is skipped, while one that lacks a number keeps its place
        // with 0 for it.
        if (object.isEmpty())
            continue;
        NoteRect rect;
        rect.key = object.value(QStringLiteral("RUID")).toString();
        rect.top = object.value(QStringLiteral("Top")).toInt();
        rect.bottom = object.value(QStringLiteral("Bottom")).toInt();
        rect.left = object.value(QStringLiteral("Left")).toInt();
        rect.right = object.value(QStringLiteral("Right")).toInt();
        rect.height = object.value(QStringLiteral("Height")).toInt();
        rects.append(rect);
    }
    return rects;
}

// An underline over several lines begins at left on its first line, ends at right on its last, and
// fills the lines between. With top 100, bottom 160, height 20, left 50 and right 80, the point
// (30, 110) lies before the start and (200, 150) after the end, but (30, 130) is inside.
bool rectContains(const NoteRect &rect, int x, int y)
{
    if (y < rect.top || y > rect.bottom)
        return false;
    const bool leftOfStart = x < rect.left && rect.top < y && y < rect.top + rect.height;
    const bool rightOfEnd = x > rect.right && rect.bottom - rect.height < y && y < rect.bottom;
    return !leftOfStart && !rightOfEnd;
}

bool recordCoversKey(const QString &start, const QString &end, const QString &key)
{
    // Equal text matches before any parsing, so this also holds for keys that are not in the
    // paragraph_character form.
    if (start == key)
        return true;
    const Position first = positionOf(start);
    const Position last = positionOf(end);
    const Position at = positionOf(key);
    if (!at.valid || !first.valid)
        return false;
    if (at.paragraph == first.paragraph && at.character > first.character)
        return true;
    if (!last.valid)
        return false;
    // Paragraphs strictly between the two ends are covered whole: a record from 3_5 to 6_2 covers
    // 4_80.
    if (first.paragraph < at.paragraph && at.paragraph < last.paragraph)
        return true;
    return at.paragraph == last.paragraph && at.character <= last.character;
}

// Cuts an underline to the part on one page, or returns nothing if they do not meet. An underline
// from 2_10 to 5_8, on a page that starts at 3_40 and ends in paragraph 4 at length 60, becomes
// 3_0 to 4_60.
std::optional<TextSpan> clipToPage(const TextSpan &underline, QPair<int, int> pageStart, int pageEndParagraph,
                                   int pageEndLength)
{
    // A zero here means the page's end is not known, so there is nothing to cut against.
    if (pageEndParagraph == 0 || pageEndLength == 0)
        return std::nullopt;
    TextSpan span = underline;
    if (before(span.endParagraph, span.endCharacter, pageStart.first, pageStart.second))
        return std::nullopt;
    if (span.startParagraph > pageEndParagraph ||
        (span.startParagraph == pageEndParagraph && span.startCharacter > pageEndLength))
        return std::nullopt;
    if (span.startParagraph == pageStart.first)
    {
        if (span.startCharacter < pageStart.second)
            span.startCharacter = 0;
    }
    else if (span.startParagraph < pageStart.first)
    {
        span.startParagraph = pageStart.first;
        span.startCharacter = 0;
    }
    if (span.endParagraph == pageEndParagraph)
    {
        if (span.endCharacter >= pageEndLength)
            span.endCharacter = pageEndLength;
    }
    else if (span.endParagraph > pageEndParagraph)
    {
        span.endParagraph = pageEndParagraph;
        span.endCharacter = pageEndLength;
    }
    return span;
}

MarkButtonState bookmarkState(const QStringList &positions, int page, int pageCount, bool doublePage,
                              const pagehtml::PageStarts &pageStarts, int pageEndParagraph)
{
    if ((page == pageCount && doublePage) || page > pageCount - 1 || page < 0 || page >= pageStarts.size())
        return MarkButtonState::Unchanged;
    const QPair<int, int> start = pageStarts[page];
    if (page < pageCount - 1)
    {
        // If the next page's start is not known yet, only the paragraph this page begins with can
        // match.
        const int nextStart = page + 1 < pageStarts.size() ? pageStarts[page + 1].first : start.first;
        for (const QString &position : positions)
        {
            const int paragraph = position.split(QLatin1Char('_')).value(0).toInt();
            const bool withinEnd = pageEndParagraph >= paragraph || pageEndParagraph == 0;
            // With this page starting in paragraph 5 and the next in 9, bookmarks in 5 to 8 count
            // here and one in 9 does not.
            const bool onPage = paragraph == start.first || (start.first < paragraph && paragraph < nextStart);
            if (withinEnd && onPage)
                return MarkButtonState::Marked;
        }
        return MarkButtonState::Unmarked;
    }
    for (const QString &position : positions)
    {
        const QStringList parts = position.split(QLatin1Char('_'));
        const int paragraph = parts.value(0).toInt();
        const int character = parts.value(1).toInt();
        // The last page has no next start to compare with, so its own start, down to the
        // character, and its last paragraph are the limits.
        if (paragraph > pageEndParagraph || before(paragraph, character, start.first, start.second))
            continue;
        return pageCount == 1 && paragraph != 0 ? MarkButtonState::Unmarked : MarkButtonState::Marked;
    }
    return MarkButtonState::Unmarked;
}

QPoint noteIconPosition(int right, int bottom, int lineHeight)
{
    // Just above the last line's top, in the space between lines: the line above keeps its letters clear.
    return {right - 2, bottom - lineHeight - 4};
}

} // namespace qvbfmarks
