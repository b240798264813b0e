/*
 * Checks the geometry that SwitchLayout gives to pages in single and paired rows, and its answers
 * when it is empty. Fixed-size labels stand in for page pictures, and calling setGeometry directly
 * places them without showing a window. Expected positions are sums of margin, page size and
 * spacing.
 */
#include "reader/view/SwitchLayout.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A page picture of a fixed size.
QLabel *page(QWidget *parent, int width, int height)
{
    // The parent owns the label, so the tests never delete one.
    auto *label = new QLabel(parent);
    label->setFixedSize(width, height);
    return label;
}

TEST(SwitchLayout, SingleAndDoublePageRows)
{
    QWidget area;
    auto *layout = new SwitchLayout(6, 6, 6, &area);
    std::vector<QLabel *> pages;
    for (int i = 0; i < 5; ++i)
    {
        pages.push_back(page(&area, 100, 140));
        layout->addWidget(pages.back());
    }
    layout->setGeometry(QRect(0, 0, 400, 1000));
    // Each row starts 146 below the last, the page height of 140 plus the spacing of 6; the fifth
    // page is at 6 + 4 * 146 = 590.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pages[static_cast<size_t>(i)]->geometry(), QRect(6, 6 + i * 146, 100, 140)) << i;
    EXPECT_EQ(layout->heightForWidth(400), 6 + 5 * 140 + 4 * 6 + 6);
    // One page plus a margin on both sides: 100 + 12 by 140 + 12.
    EXPECT_EQ(layout->minimumSize(), QSize(112, 152));

    layout->setPairs(true);
    EXPECT_TRUE(layout->isPaired());
    // The geometry is set again after the switch so that the pages are placed in pairs before
    // their positions are read. The second column starts at 6 + 100 + 6 = 112.
    layout->setGeometry(QRect(0, 0, 400, 1000));
    EXPECT_EQ(pages[0]->geometry(), QRect(6, 6, 100, 140));
    EXPECT_EQ(pages[1]->geometry(), QRect(112, 6, 100, 140));
    EXPECT_EQ(pages[2]->geometry(), QRect(6, 152, 100, 140));
    EXPECT_EQ(pages[3]->geometry(), QRect(112, 152, 100, 140));
    // An odd page count leaves the last page alone at the left of its row.
    EXPECT_EQ(pages[4]->geometry(), QRect(6, 298, 100, 140));
    EXPECT_EQ(layout->minimumSize(), QSize(212, 152));
}

TEST(SwitchLayout, RowsDoNotWrapAndTakeTheTallestItem)
{
    QWidget area;
    auto *layout = new SwitchLayout(0, 10, 4, &area);
    layout->setDoublePage(true);
    QLabel *wide = page(&area, 300, 50);
    QLabel *tall = page(&area, 300, 80);
    QLabel *next = page(&area, 10, 10);
    layout->addWidget(wide);
    layout->addWidget(tall);
    layout->addWidget(next);
    // The area is narrower than a single page, yet the second page still goes beside the first, at
    // 300 + 10. The next row starts below the taller page, at 80 + 4.
    layout->setGeometry(QRect(0, 0, 200, 500));
    EXPECT_EQ(tall->geometry(), QRect(310, 0, 300, 80));
    EXPECT_EQ(next->geometry(), QRect(0, 84, 10, 10));
}

TEST(SwitchLayout, EmptyLayoutAndItemAccess)
{
    SwitchLayout layout(6, -1, -1);
    EXPECT_EQ(layout.minimumSize(), QSize(11, 11));
    EXPECT_EQ(layout.horizontalSpacing(), -1);
    EXPECT_EQ(layout.verticalSpacing(), -1);
    // QLayout walks its items until it gets null, so an index outside the range must give null and
    // not fail.
    EXPECT_EQ(layout.itemAt(0), nullptr);
    EXPECT_EQ(layout.itemAt(-1), nullptr);
    EXPECT_EQ(layout.takeAt(3), nullptr);
    EXPECT_EQ(layout.expandingDirections(), Qt::Orientations());
    EXPECT_TRUE(layout.hasHeightForWidth());
    QWidget parent;
    // With a parent, the spacing may depend on the platform's style, so only a lower bound is
    // checked.
    auto *styled = new SwitchLayout(0, -1, -1, &parent);
    EXPECT_GE(styled->horizontalSpacing(), -1);
}

} // namespace
