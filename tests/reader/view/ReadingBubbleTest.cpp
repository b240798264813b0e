// The selection bubble of the reading view, through its own class: shown at an underline beside the
// side bar or without it.

#include "reader/view/OutlineNote.h"
#include "reader/view/ReadingBubble.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <gtest/gtest.h>

namespace
{

using ReadingBubbleTest = readertest::ReadingViewTest;

TEST_F(ReadingBubbleTest, TheBubbleStandsBesideWhateverIsLeftOfThePages)
{
    ReadingBubble *bubble = m_view->readingBubble();
    ASSERT_NE(bubble, nullptr);
    ASSERT_EQ(bubble->widget(), m_view->bubble());
    ASSERT_TRUE(m_view->sideBar()->isVisible());
    // Measured while the side bar shows, so it holds the side bar's width plus whatever else
    // stands left of the pages. The later checks subtract from this value.
    const int besideSideBar = m_view->widthLeftOfPageArea();
    EXPECT_GT(besideSideBar, m_view->sideBar()->width());

    bubble->showAt(QPoint(300, 300), 0, QStringLiteral("3_1"));
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->widget()->noteId(), QStringLiteral("3_1"));
    const QPoint withSideBar = bubble->widget()->pos();
    bubble->hide();
    EXPECT_FALSE(m_view->isBubbleVisible());

    m_view->sideBar()->hide();
    // Hiding a widget does not change its width(), so this is still the exact amount the left side
    // gave up.
    EXPECT_EQ(m_view->widthLeftOfPageArea(), besideSideBar - m_view->sideBar()->width());
    bubble->showAt(QPoint(300, 300), 0, QStringLiteral("3_1"));
    // The request is the same point as before, so the bubble moves left by the side bar's width
    // only if showAt() measures the left side on each call.
    EXPECT_EQ(bubble->widget()->pos().x(), withSideBar.x() - m_view->sideBar()->width());
}

} // namespace
