// Tables for the position and geometry rules of QVBF underlines, notes and bookmarks.

#include "reader/view/QvbfMarkRules.h"

#include <gtest/gtest.h>

using namespace qvbfmarks;

namespace
{

TEST(QvbfMarkRulesTest, BubbleArrowFollowsTheModesThresholdAndWidth)
{
    struct Case
    {
        int x, y, mode, rightEdge, arrow;
    };
    const Case cases[] = {
        // Mode 0: threshold 121, width 317.
        {10, 200, 0, 799, 0},  // below the threshold, room on the right: above, arrow left
        {600, 200, 0, 799, 3}, // no room on the right: above, arrow right
        {10, 121, 0, 799, 0},  // exactly at the threshold: always 0
        {700, 121, 0, 799, 0}, //   whatever x is
        {10, 50, 0, 799, 1},   // near the top: below, arrow left
        {600, 50, 0, 799, 2},  // near the top, no room: below, arrow right
        {482, 50, 0, 799, 1},  // x + width = right edge: still room
        {483, 50, 0, 799, 2},  // one pixel more: none
        // Mode 1: threshold 140, width 437.
        {10, 130, 1, 799, 1},
        {10, 140, 1, 799, 0},
        {400, 141, 1, 799, 3},
        // Mode 2: threshold 194, width 446.
        {10, 150, 2, 799, 1},
        {400, 150, 2, 799, 2},
        {10, 194, 2, 799, 0},
        {353, 300, 2, 799, 0},
        {354, 300, 2, 799, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bubbleArrow(c.x, c.y, c.mode, c.rightEdge), c.arrow) << c.x << "," << c.y << " mode " << c.mode;
}

TEST(QvbfMarkRulesTest, BubblePositionPerArrowWithTheEdgeRules)
{
    struct Case
    {
        int arrow, x, y, offset;
        QPoint at;
    };
    // A bubble of 317 x 111, arrow offset 28, gap 15.
    const Case cases[] = {
        {0, 300, 400, 295, QPoint(300 - 28 + 295 + 24, 400 - 111 - 15)},
        {1, 300, 40, 295, QPoint(300 - 28 + 295 + 24, 40 + 15)},
        {2, 700, 40, 295, QPoint(700 - 317 + 295 + 28 + 24, 55)},
        {3, 700, 400, 0, QPoint(700 - 317 + 28 + 24, 274)},
        {7, 700, 400, 0, QPoint(28 + 24, 28)},      // an unknown arrow goes to the corner
        {0, 10, 400, 0, QPoint(0, 274)},            // a negative left edge becomes 0 (no 24 added)
        {0, 300, 100, 0, QPoint(300 - 28 + 24, 0)}, // a negative top becomes 0
        {0, 28, 400, 0, QPoint(24, 274)},           // a left edge of exactly 0 gets the 24
    };
    for (const Case &c : cases)
        EXPECT_EQ(bubblePosition(c.arrow, c.x, c.y, 317, 111, 28, 15, c.offset), c.at) << c.arrow << " " << c.x;
}

TEST(QvbfMarkRulesTest, ModeSizes)
{
    EXPECT_EQ(bubbleMode(0).width, 317);
    EXPECT_EQ(bubbleMode(0).height, 111);
    EXPECT_EQ(bubbleMode(1).threshold, 140);
    EXPECT_EQ(bubbleMode(1).width, 437);
    EXPECT_EQ(bubbleMode(2).threshold, 194);
    EXPECT_EQ(bubbleMode(2).height, 194);
}

TEST(QvbfMarkRulesTest, NoteRectsParseAndRepeatsCountOnce)
{
    const QString one = R"({"RUID":"3_4","Top":10,"Bottom":60,"Left":100,"Right":200,"Height":30})";
    const QString two = R"({"RUID":"7_0","Top":90,"Bottom":120,"Left":40,"Right":90,"Height":30})";
    QStringList entries{one, two, one, "not json"};
    QString answer = "[";
    for (int i = 0; i < entries.size(); ++i)
    {
        QString quoted = entries[i];
        quoted.replace('"', "\\\"");
        answer += (i ? "," : "") + QString("\"%1\"").arg(quoted);
    }
    answer += "]";
    const QList<NoteRect> rects = parseNoteRects(answer);
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects[0].key, "3_4");
    EXPECT_EQ(rects[0].top, 10);
    EXPECT_EQ(rects[0].bottom, 60);
    EXPECT_EQ(rects[0].left, 100);
    EXPECT_EQ(rects[0].right, 200);
    EXPECT_EQ(rects[0].height, 30);
    EXPECT_EQ(rects[1].key, "7_0");
    EXPECT_TRUE(parseNoteRects("").isEmpty());
    EXPECT_TRUE(parseNoteRects("{oops").isEmpty());
}

TEST(QvbfMarkRulesTest, APointHitsAnUnderlineBetweenItsStartAndItsEnd)
{
    // Two lines: the first from x 100 (top 10..40), the last up to x 200 (30..60).
    const NoteRect rect{"3_4", 10, 60, 100, 200, 30};
    struct Case
    {
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        {150, 20, true},  // on the first line after the start
        {50, 20, false},  // first line, left of the start
        {50, 45, true},   // last line, before the end
        {250, 45, false}, // last line, right of the end
        {250, 20, true},  // first line, right of the end's x: still the first line
        {150, 9, false},  // above
        {150, 61, false}, // below
        {50, 10, true},   // on the top edge itself: the first-line rule needs y inside the line
        {250, 60, true},  // on the bottom edge itself
    };
    for (const Case &c : cases)
        EXPECT_EQ(rectContains(rect, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(QvbfMarkRulesTest, AnUnderlineCoversTheKeysCharacter)
{
    struct Case
    {
        const char *start, *end, *key;
        bool covers;
    };
    const Case cases[] = {
        {"3_4", "5_2", "3_4", true},  {"3_4", "5_2", "3_9", true}, {"3_4", "5_2", "3_1", false},
        {"3_4", "5_2", "4_0", true},  {"3_4", "5_2", "5_2", true}, {"3_4", "5_2", "5_3", false},
        {"3_4", "5_2", "6_0", false}, {"3_4", "3_9", "3_7", true}, {"3_4", "5_2", "bad", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordCoversKey(c.start, c.end, c.key), c.covers) << c.start << " " << c.end << " " << c.key;
}

TEST(QvbfMarkRulesTest, UnderlinesAreCutToTheShownPage)
{
    // The page runs from (10, 5) to paragraph 14, whose last run ends at 30.
    const QPair<int, int> start(10, 5);
    struct Case
    {
        TextSpan underline;
        int endParagraph, endLength;
        std::optional<TextSpan> shown;
    };
    const Case cases[] = {
        {{11, 2, 12, 8}, 14, 30, TextSpan{11, 2, 12, 8}},  // inside the page: as it is
        {{8, 3, 11, 4}, 14, 30, TextSpan{10, 0, 11, 4}},   // begins on an earlier page: from the page's paragraph
        {{10, 2, 11, 4}, 14, 30, TextSpan{10, 0, 11, 4}},  // begins before the page start in its paragraph
        {{10, 7, 11, 4}, 14, 30, TextSpan{10, 7, 11, 4}},  // begins after the page start
        {{13, 0, 16, 4}, 14, 30, TextSpan{13, 0, 14, 30}}, // goes on to the next page: ends at the page end
        {{13, 0, 14, 40}, 14, 30, TextSpan{13, 0, 14, 30}},
        {{13, 0, 14, 12}, 14, 30, TextSpan{13, 0, 14, 12}},
        {{2, 0, 10, 4}, 14, 30, std::nullopt}, // ends before the page start
        {{2, 0, 9, 99}, 14, 30, std::nullopt},
        {{2, 0, 10, 5}, 14, 30, TextSpan{10, 0, 10, 5}}, // ends right at the page start
        {{15, 0, 15, 9}, 14, 30, std::nullopt},          // begins after the page end
        {{14, 31, 15, 9}, 14, 30, std::nullopt},
        {{14, 30, 15, 9}, 14, 30, TextSpan{14, 30, 14, 30}},
        {{11, 2, 12, 8}, 0, 30, std::nullopt}, // a page end of zero shows nothing
        {{11, 2, 12, 8}, 14, 0, std::nullopt},
        {{11, 2, 12, 8}, 14, -1, TextSpan{11, 2, 12, 8}}, // -1 counts as set
        {{14, 0, 14, 5}, 14, -1, std::nullopt},           //   but hides what begins in the end paragraph
        {{12, 0, 14, 5}, 14, -1, TextSpan{12, 0, 14, -1}},
    };
    for (const Case &c : cases)
    {
        const std::optional<TextSpan> shown = clipToPage(c.underline, start, c.endParagraph, c.endLength);
        ASSERT_EQ(shown.has_value(), c.shown.has_value())
            << c.underline.startParagraph << "_" << c.underline.startCharacter << " " << c.underline.endParagraph << "_"
            << c.underline.endCharacter << " end " << c.endParagraph << "/" << c.endLength;
        if (shown)
        {
            EXPECT_EQ(*shown, *c.shown) << shown->startParagraph << "_" << shown->startCharacter << " "
                                        << shown->endParagraph << "_" << shown->endCharacter;
        }
    }
}

TEST(QvbfMarkRulesTest, ThePagesBookmarkButtonFollowsTheBookmarks)
{
    // Four pages starting at paragraphs 0, 5, 9 (character 20) and 14 (character 3).
    const pagehtml::PageStarts starts{{0, 0}, {5, 0}, {9, 20}, {14, 3}};
    using S = MarkButtonState;
    struct Case
    {
        QStringList bookmarks;
        int page;
        bool doublePage;
        int pageEnd;
        S state;
    };
    const Case cases[] = {
        {{}, 0, false, 5, S::Unmarked},
        {{"0_0"}, 0, false, 5, S::Marked},
        {{"5_0"}, 0, false, 5, S::Unmarked},  // the next page's start
        {{"3_12"}, 0, false, 5, S::Marked},   // inside the page
        {{"3_12"}, 0, false, 2, S::Unmarked}, // past the page end
        {{"3_12"}, 0, false, 0, S::Marked},   // no page end: only the page starts count
        {{"9_0"}, 2, false, 13, S::Marked},   // the page's start paragraph, earlier character: still this page
        {{"11_0", "99_0"}, 2, false, 13, S::Marked},
        {{"99_0"}, 2, false, 13, S::Unmarked},
        // The last page: a bookmark before its start, or past its end, does not mark it.
        {{"14_3"}, 3, false, 20, S::Marked},
        {{"14_1"}, 3, false, 20, S::Unmarked},
        {{"13_50"}, 3, false, 20, S::Unmarked},
        {{"21_0"}, 3, false, 20, S::Unmarked},
        {{"13_0", "16_2"}, 3, false, 20, S::Marked},
        // Past the last page: the right-hand button of a double page without a right-hand page.
        {{"14_3"}, 4, true, 20, S::Unchanged},
        {{"14_3"}, 4, false, 20, S::Unchanged},
        {{"14_3"}, 5, true, 20, S::Unchanged},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bookmarkState(c.bookmarks, c.page, 4, c.doublePage, starts, c.pageEnd), c.state)
            << c.bookmarks.join(",").toStdString() << " page " << c.page;
}

TEST(QvbfMarkRulesTest, AOnePageBookIsMarkedOnlyByABookmarkAtParagraphZero)
{
    const pagehtml::PageStarts starts{{0, 0}};
    EXPECT_EQ(bookmarkState({"0_0"}, 0, 1, false, starts, 6), MarkButtonState::Marked);
    EXPECT_EQ(bookmarkState({"0_15"}, 0, 1, false, starts, 6), MarkButtonState::Marked);
    EXPECT_EQ(bookmarkState({"2_0"}, 0, 1, false, starts, 6), MarkButtonState::Unmarked);
    EXPECT_EQ(bookmarkState({"2_0", "0_0"}, 0, 1, false, starts, 6), MarkButtonState::Unmarked);
    EXPECT_EQ(bookmarkState({}, 0, 1, false, starts, 6), MarkButtonState::Unmarked);
}

TEST(QvbfMarkRulesTest, NoteIconSitsAtTheUnderlinesEndAboveItsLastLine)
{
    // The bottom is the last line's; the icon's lower edge reaches 9 pixels into that line, no more.
    EXPECT_EQ(noteIconPosition(200, 60, 30), QPoint(198, 60 - 30 - 4));
    EXPECT_EQ(noteIconPosition(200, 60, 33), QPoint(198, 60 - 33 - 4));
}

} // namespace
