/*
 * Pins down the arithmetic of the paged view with plain numbers, without a window or a document.
 * Page positions, row heights and content size share one layout, with a margin of 6 around the
 * pages and a gap of 6 between them, so a change to either shows up in several tests. The other
 * tests cover zoom levels, splitting pages into parts, page numbers and labels, the list of
 * rendered pages, note coordinates and the place of the bookmark button.
 */
#include "reader/view/PdfAreaGeometry.h"

#include <gtest/gtest.h>

using namespace pdfarea;

TEST(PdfAreaGeometryTest, FitWidthDependsOnTheDesktop)
{
    // The samples agree with the desktop width less 124, capped at 900, which is reached at 1024.
    EXPECT_EQ(fitWidth(1000), 876);
    EXPECT_EQ(fitWidth(1024), 900);
    EXPECT_EQ(fitWidth(1920), 900);
}

TEST(PdfAreaGeometryTest, ZoomTable)
{
    struct Case
    {
        int level;
        float base;
        float expected;
    };
    // Level -1 returns the third argument, 1.5, whatever the base. Levels 0 to 3 climb from 0.5 in
    // steps of 0.4 and level 4 gives back the base. With base 1, levels 5 and 6 add 0.311811 once
    // and twice, while a base of 0 stays 0.
    const Case cases[] = {{-1, 2.0f, 1.5f}, {0, 2.0f, 0.5f},       {1, 2.0f, 0.9f},   {2, 2.0f, 1.3f},
                          {3, 2.0f, 1.7f},  {4, 2.0f, 2.0f},       {5, 1.0f, 1.311811f}, {6, 1.0f, 1.623622f},
                          {5, 0.0f, 0.0f},  {7, -1.0f, -1.0f}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(zoomScale(c.level, c.base, 1.5f), c.expected) << c.level << " " << c.base;
}

TEST(PdfAreaGeometryTest, ContainerPagesAreSpreadOverTenParts)
{
    EXPECT_EQ(pagesPerPart(105), 10);
    EXPECT_EQ(partOfPage(95, 105).part, 9);
    EXPECT_EQ(partOfPage(95, 105).index, 5);
    // 104 / 10 would name an eleventh part, so the last part takes the leftover pages: 104 - 9 *
    // 10 = 14.
    EXPECT_EQ(partOfPage(104, 105).part, 9);
    EXPECT_EQ(partOfPage(104, 105).index, 14);
    EXPECT_EQ(partOfPage(23, 105).part, 2);
    EXPECT_EQ(partOfPage(23, 105).index, 3);
    // A book of 15 pages stays in one part, while one of 20 is already split into ten parts of
    // two.
    EXPECT_EQ(pagesPerPart(15), 15);
    EXPECT_EQ(partOfPage(14, 15).part, 0);
    EXPECT_EQ(partOfPage(14, 15).index, 14);
    EXPECT_EQ(pagesPerPart(20), 2);
    EXPECT_EQ(partOfPage(19, 20).part, 9);
    EXPECT_EQ(partOfPage(19, 20).index, 1);
}

TEST(PdfAreaGeometryTest, SinglePageOffsetsAndIndices)
{
    const QVector<int> heights{100, 200, 150};
    // The first page answers 0, although the margin of 6 lies above it.
    EXPECT_EQ(pageOffset(heights, false, 0), 0);
    EXPECT_EQ(pageOffset(heights, false, 1), 6 + 106);
    EXPECT_EQ(pageOffset(heights, false, 2), 6 + 106 + 206);
    // One past the last page is allowed and gives the end of the pages, 474; anything beyond that
    // gives -1.
    EXPECT_EQ(pageOffset(heights, false, 3), 6 + 106 + 206 + 156);
    EXPECT_EQ(pageOffset(heights, false, 4), -1);
    EXPECT_EQ(pageIndexAt(heights, false, 0), 0);
    EXPECT_EQ(pageIndexAt(heights, false, 6), 0);
    // An offset itself still belongs to the page before: 112 gives page 0 and 113 gives page 1.
    // Past the end the answer falls back to page 0.
    EXPECT_EQ(pageIndexAt(heights, false, 112), 0);
    EXPECT_EQ(pageIndexAt(heights, false, 113), 1);
    EXPECT_EQ(pageIndexAt(heights, false, 318), 1);
    EXPECT_EQ(pageIndexAt(heights, false, 319), 2);
    EXPECT_EQ(pageIndexAt(heights, false, 474), 2);
    EXPECT_EQ(pageIndexAt(heights, false, 10000), 0);
    // Every page's own offset maps back to it.
    for (int i = 1; i < heights.size(); ++i)
        EXPECT_EQ(pageIndexAt(heights, false, pageOffset(heights, false, i) + 1), i);
}

TEST(PdfAreaGeometryTest, DoubleRowsTakeTheTallerPage)
{
    const QVector<int> heights{300, 100, 120, 250, 90};
    EXPECT_EQ(rowHeights(heights, true), (QVector<int>{300, 250, 90}));
    EXPECT_EQ(pageOffset(heights, true, 0), 0);
    EXPECT_EQ(pageOffset(heights, true, 1), 0);
    // Both pages of a row share an offset, and the first row counts with the taller height, 300,
    // not with the 100 of its right page.
    EXPECT_EQ(pageOffset(heights, true, 2), 6 + 6 + 300);
    EXPECT_EQ(pageOffset(heights, true, 3), 6 + 6 + 300);
    EXPECT_EQ(pageOffset(heights, true, 4), 6 + 6 + 300 + 6 + 250);
    // A row answers with its right page; the lone last left page is a row of its own.
    EXPECT_EQ(pageIndexAt(heights, true, 100), 1);
    EXPECT_EQ(pageIndexAt(heights, true, 320), 3);
    EXPECT_EQ(pageIndexAt(heights, true, 600), 4);
    // The width is two pages, the gap and both margins: 418. Each row adds its height and a gap,
    // and the final -6 takes back the gap after the last row: 664.
    const QSize size = contentSize({{200, 300}, {200, 100}, {200, 120}, {200, 250}, {200, 90}}, true);
    EXPECT_EQ(size, QSize(2 * 200 + 6 + 12, 12 + 306 + 256 + 96 - 6));
}

TEST(PdfAreaGeometryTest, ContentSizeOfSinglePagesSkipsEmptyOnes)
{
    // The empty page adds neither height nor gap, so the total is 1118.
    EXPECT_EQ(contentSize({{400, 500}, {0, 0}, {400, 600}}, false), QSize(412, 12 + 506 + 606 - 6));
}

TEST(PdfAreaGeometryTest, PageNumberShownInTheToolbar)
{
    // The viewport's bottom is 700 + 500 = 1200, past the first quarter of the page at 1000 + 400
    // / 4 = 1100, so index 4 shows as page 5.
    EXPECT_EQ(currentPageNumber(4, 1000, 400, 700, 500, false), 5);
    // The viewport's bottom above the first quarter of the current page: the page before is shown.
    EXPECT_EQ(currentPageNumber(4, 1000, 400, 400, 500, false), 4);
    // The bottom is far above the page's quarter, but the first page has none before it.
    EXPECT_EQ(currentPageNumber(0, 1000, 400, 0, 100, false), 1);
    // Double pages show the left page's odd number.
    EXPECT_EQ(currentPageNumber(3, 1000, 400, 600, 500, true), 3);
    // A bottom of exactly 1100 counts as having reached the quarter. In the next case it is 600,
    // so the row before is shown, by its left page 3.
    EXPECT_EQ(currentPageNumber(4, 1000, 400, 600, 500, true), 5);
    EXPECT_EQ(currentPageNumber(4, 1000, 400, 100, 500, true), 3);
}

TEST(PdfAreaGeometryTest, BookmarkLabels)
{
    EXPECT_EQ(markLabel(QString(), 0, "30"), QStringLiteral("封面"));
    // A name of blanks counts as no name. Index 29 is the last of 30 pages and gets the back
    // cover's label.
    EXPECT_EQ(markLabel(" \t", 29, "30"), QStringLiteral("封底"));
    EXPECT_EQ(markLabel("", 4, "30"), QStringLiteral("第5页"));
    EXPECT_EQ(markLabel("", 4, ""), QStringLiteral("第5页"));
    EXPECT_EQ(markLabel(QStringLiteral("第一章"), 0, "30"), QStringLiteral("第一章"));
}

TEST(PdfAreaGeometryTest, TheOldestRenderedPageGoesFirstBeyondTen)
{
    RenderedPages pages;
    for (int i = 0; i < 11; ++i)
        pages.add(i);
    // Adding a page that is already listed must not make the list longer.
    pages.add(3);
    EXPECT_EQ(pages.size(), 11);
    EXPECT_EQ(pages.takeOldestOverLimit(), 0);
    EXPECT_EQ(pages.size(), 10);
    // At ten pages nothing is over the limit, and -1 says that no page has to go.
    EXPECT_EQ(pages.takeOldestOverLimit(), -1);
    EXPECT_FALSE(pages.contains(0));
}

TEST(PdfAreaGeometryTest, NoteCoordinateKeys)
{
    // The keys "top" and "bottom" carry x values and "left" and "right" carry y values: 20 and 20
    // + 25 = 45, then 10 and 10 + 100 = 110. noteCorners reads them the same way, so the two
    // functions have to change together.
    const QVariantMap map = noteRectMap(QRectF(20, 10, 25, 100));
    EXPECT_DOUBLE_EQ(map.value("top").toDouble(), 20);
    EXPECT_DOUBLE_EQ(map.value("left").toDouble(), 10);
    EXPECT_DOUBLE_EQ(map.value("bottom").toDouble(), 45);
    EXPECT_DOUBLE_EQ(map.value("right").toDouble(), 110);
    const NoteCorners corners = noteCorners(map);
    EXPECT_EQ(corners.first, QPointF(20, 10));
    EXPECT_EQ(corners.second, QPointF(45, 110));
    EXPECT_TRUE(noteCorners({}).first.isNull());
    EXPECT_TRUE(noteCorners({}).second.isNull());
}

TEST(PdfAreaGeometryTest, TheBookmarkButtonFindsAPlaceOffTheText)
{
    const QSize page(750, 1000);
    // Text from x 50 to 700 in lines 20 high with gaps of 4, from y 40 to 600.
    QList<QRect> lines;
    for (int y = 40; y < 600; y += 24)
        lines.append(QRect(50, y, 650, 20));
    struct Case
    {
        const char *name;
        QPoint wanted;
        QList<QRect> text;
        QPoint place;
    };
    const Case cases[] = {
        {"no text", QPoint(660, 40), {}, QPoint(660, 40)},
        {"already clear", QPoint(660, 640), lines, QPoint(660, 640)},
        {"into the right margin", QPoint(660, 40), lines, QPoint(705, 40)},
        {"below the text", QPoint(660, 40), {QRect(50, 0, 700, 190)}, QPoint(660, 192)},
        {"above the text", QPoint(660, 200), {QRect(50, 230, 700, 700)}, QPoint(660, 188)},
        {"nothing clear nearby", QPoint(660, 40), {QRect(0, 0, 750, 1000)}, QPoint(660, 40)},
    };
    for (const Case &c : cases)
    {
        // The button is 40 pixels square. Wanted at x 660 it would cover lines that end at 700, so
        // it moves to 705 and ends at 745, still inside the page's 750. When the right side has no
        // room it goes below or above the text instead.
        const QPoint place = placeClearOfText(c.wanted, 40, page, c.text);
        EXPECT_EQ(place, c.place) << c.name;
        // Text over the whole page leaves no free place, so the wanted point comes back unchanged
        // and the overlap check cannot apply.
        if (c.text.size() == 1 && c.text.first() == QRect(0, 0, 750, 1000))
            continue;
        for (const QRect &box : c.text)
        {
            EXPECT_FALSE(box.intersects(QRect(place, QSize(40, 40)))) << c.name;
        }
    }
}
