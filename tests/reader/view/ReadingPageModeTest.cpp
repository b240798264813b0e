// One page column or two in the reading view, through their own class: the mode the book was last read
// in giving the side bar up, and the toolbar's switch closing the panels and laying the pages out again.

#include "reader/view/ReadingPageMode.h"
#include "reader/view/Catalog.h"
#include "reader/view/MyWebView.h"
#include "reader/view/ReflowPageColumns.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

using ReadingPageModeTest = readertest::ReadingViewTest;

TEST_F(ReadingPageModeTest, TheModeReadBeforeGivesTheSideBarUpForTwoColumns)
{
    ReadingPageMode *mode = m_view->pageMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->isDouble());
    EXPECT_EQ(mode->columns(), 1);
    mode->restore(true, false);
    EXPECT_TRUE(m_view->isDoublePage());
    EXPECT_TRUE(m_view->sideBar()->isVisible());
    mode->restore(true, true);
    EXPECT_EQ(mode->columns(), 2);
    EXPECT_FALSE(m_view->sideBar()->isVisible());
    // A reflowing book keeps the side bar hidden until the reader asks for it.
    mode->restore(false, true);
    EXPECT_FALSE(m_view->isDoublePage());
    EXPECT_FALSE(m_view->sideBar()->isVisible());
}

TEST_F(ReadingPageModeTest, TheSwitchClosesThePanelsAndLaysThePagesOutInTheNewMode)
{
    ReadingPageMode *mode = m_view->pageMode();
    QSignalSpy switched(m_view.get(), &ReadWidget::signal_switchDoubleRead);
    m_view->on_catalog_slot();
    ASSERT_TRUE(m_view->catalog()->isVisible());
    mode->switchTo(true);
    EXPECT_FALSE(m_view->catalog()->isVisible());
    ASSERT_TRUE(waitForPages(2));
    ASSERT_EQ(switched.count(), 1);
    EXPECT_TRUE(switched.takeFirst().first().toBool());
    ASSERT_NE(m_view->columns().pageView(1), nullptr);
    EXPECT_TRUE(m_view->columns().pageView(1)->isVisible());

    mode->switchTo(false);
    ASSERT_TRUE(waitForPages(1));
    ASSERT_EQ(switched.count(), 1);
    EXPECT_FALSE(switched.takeFirst().first().toBool());
    EXPECT_EQ(mode->columns(), 1);
    EXPECT_TRUE(m_view->columns().pageView(1) == nullptr || !m_view->columns().pageView(1)->isVisible());
}

} // namespace
