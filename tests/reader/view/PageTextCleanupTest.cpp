/*
 * Feeds made-up characters and boxes to the clean-up of a page's text and checks what remains. The
 * text and its boxes are two parallel lists, so a step that removes or moves a character must do
 * the same to its box, and the tests compare the sizes after each run. Table cases go through the
 * whole clean-up, while the last three tests call single steps with input that is awkward for
 * them.
 */
#include "reader/view/PageTextCleanup.h"

#include <gtest/gtest.h>

namespace
{

// Characters on lines: each line is (x, y, text), characters 10 points wide and 12 high; every line but
// the last ends with a line feed of an empty box.
struct Line
{
    double x;
    double y;
    QString text;
};

void build(const QList<Line> &lines, QString &text, QList<QRectF> &boxes)
{
    for (int l = 0; l < lines.size(); ++l)
    {
        for (int i = 0; i < lines[l].text.size(); ++i)
        {
            text.append(lines[l].text[i]);
            boxes.append(QRectF(lines[l].x + 10 * i, lines[l].y, 10, 12));
        }
        // A line feed gets a null box so that the two lists stay the same length.
        if (l + 1 < lines.size())
        {
            text.append('\n');
            boxes.append(QRectF());
        }
    }
}

struct CleanupCase
{
    // Becomes part of the test's name, so it may hold only ASCII letters, digits and underscores
    // and must be unique in the table.
    const char *name;
    QList<Line> lines;
    QString expected;
};

class PageTextCleanup : public ::testing::TestWithParam<CleanupCase>
{
};

TEST_P(PageTextCleanup, GivesTheSelectableText)
{
    QString text;
    QList<QRectF> boxes;
    build(GetParam().lines, text, boxes);
    cleanUpPageText(text, boxes);
    EXPECT_EQ(text, GetParam().expected);
    EXPECT_EQ(boxes.size(), text.size());
}

// In the indented case "def" starts at x 80 after a line at 50 and keeps its line feed, while
// "ghi" back at 50 is joined with a space. In the page number case the "7" at y 800 comes first in
// the text but lies below the rest, so it goes to the end and its line feed disappears.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextCleanup,
    ::testing::Values(
        CleanupCase{"unreadable", {{50, 100, "?? ?"}, {50, 120, "???"}}, ""},
        CleanupCase{"latinLinesJoined", {{50, 100, "abc"}, {50, 120, "def"}}, "abc def"},
        CleanupCase{"chineseLineJoinedWithASpace",
                    {{50, 100, QString::fromUtf8("中文")}, {50, 120, QString::fromUtf8("内容")}},
                    QString::fromUtf8("中文 内容")},
        CleanupCase{"afterFullStopNothing",
                    {{50, 100, QString::fromUtf8("中文。")}, {50, 120, QString::fromUtf8("内容")}},
                    QString::fromUtf8("中文。内容")},
        CleanupCase{
            "indentedLineKeepsItsLineFeed", {{50, 100, "abc"}, {80, 120, "def"}, {50, 140, "ghi"}}, "abc\ndef ghi"},
        CleanupCase{"pageNumberMovesToItsPlace", {{300, 800, "7"}, {50, 100, "abc"}, {50, 120, "def"}}, "abc def7"},
        CleanupCase{"emSpaceDropped", {{50, 100, QString("a") + QChar(0x2003) + "b"}}, "ab"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PageTextCleanupSteps, ZeroWidthCharactersOtherThanSpacesAreDropped)
{
    QString text = "a b|c";
    // The space and the bar both have width 0; only the bar at index 3 goes.
    QList<QRectF> boxes{QRectF(0, 0, 10, 12), QRectF(10, 0, 0, 12), QRectF(20, 0, 10, 12), QRectF(30, 0, 0, 12),
                        QRectF(40, 0, 10, 12)};
    dropInvisibleChars(text, boxes);
    EXPECT_EQ(text, "a bc");
    EXPECT_EQ(boxes.size(), 4);
}

TEST(PageTextCleanupSteps, ReorderingEndsAtALeadingLineFeed)
{
    QString text = "\nab";
    QList<QRectF> boxes{QRectF(), QRectF(0, 0, 10, 12), QRectF(10, 0, 10, 12)};
    reorderLeadingText(text, boxes);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(boxes.size(), 2);
}

TEST(PageTextCleanupSteps, ReorderingEndsWhateverTheBoxes)
{
    QString text = "1234";
    // Each character lies higher than the one before it, so a loop that kept moving the lower one
    // back would never finish. Only the sizes are checked, because the order is not the point
    // here.
    QList<QRectF> boxes{QRectF(0, 50, 10, 12), QRectF(0, 40, 10, 12), QRectF(0, 30, 10, 12), QRectF(0, 20, 10, 12)};
    reorderLeadingText(text, boxes);
    EXPECT_EQ(text.size(), 4);
    EXPECT_EQ(boxes.size(), 4);
}

} // namespace
