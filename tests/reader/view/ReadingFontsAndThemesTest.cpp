// The text size and theme of the book in the reading view, through their own class: the selector panel
// taking the place of other panels, and a theme set or chosen reaching the pages, the area around them
// and whoever follows the theme.

#include "reader/view/ReadingFontsAndThemes.h"
#include "reader/view/Catalog.h"
#include "reader/view/FontSelector.h"
#include "reader/view/ReflowPageColumns.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebElement>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

using ReadingFontsAndThemesTest = readertest::ReadingViewTest;

TEST_F(ReadingFontsAndThemesTest, TheSelectorTakesThePlaceOfOtherPanels)
{
    ReadingFontsAndThemes *looks = m_view->fontsAndThemes();
    ASSERT_NE(looks, nullptr);
    ASSERT_NE(looks->selector(), nullptr);
    EXPECT_EQ(looks->selector(), m_view->fontSelector());
    EXPECT_EQ(looks->size(), 2);
    m_view->on_catalog_slot();
    ASSERT_TRUE(m_view->catalog()->isVisible());

    looks->togglePanel(QRect(600, 0, 60, 30));
    EXPECT_TRUE(looks->selector()->isVisible());
    EXPECT_FALSE(m_view->catalog()->isVisible());
    looks->togglePanel(QRect(600, 0, 60, 30));
    EXPECT_FALSE(looks->selector()->isVisible());
}

TEST_F(ReadingFontsAndThemesTest, EscapeOrAPressOutsideClosesTheSelector)
{
    ReadingFontsAndThemes *looks = m_view->fontsAndThemes();
    QSignalSpy unchecked(m_view.get(), &ReadWidget::signal_uncheckToolBar);
    looks->togglePanel(QRect(600, 0, 60, 30));
    ASSERT_TRUE(looks->selector()->isVisible());
    QTest::keyClick(looks->selector(), Qt::Key_Escape);
    EXPECT_FALSE(looks->selector()->isVisible());
    EXPECT_EQ(unchecked.count(), 1);

    // A press inside leaves it open; one anywhere else in the window closes it.
    looks->togglePanel(QRect(600, 0, 60, 30));
    ASSERT_TRUE(looks->selector()->isVisible());
    QTest::mousePress(looks->selector(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(looks->selector()->isVisible());
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, m_view->height() - 2));
    EXPECT_FALSE(looks->selector()->isVisible());
    EXPECT_EQ(unchecked.count(), 2);
}

TEST_F(ReadingFontsAndThemesTest, AThemeSetOrChosenReachesThePagesAndTheirSurround)
{
    ReadingFontsAndThemes *looks = m_view->fontsAndThemes();
    looks->setTheme(QStringLiteral("theme-lightgreen"));
    EXPECT_EQ(m_view->theme(), QStringLiteral("theme-lightgreen"));
    EXPECT_EQ(m_view->pageArea()->styleSheet(), QStringLiteral("background:#cce8cf"));

    emit looks->selector()->signal_theme_change(2);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(looks->theme(), QStringLiteral("theme-yellow"));
    const QWebElement body = m_view->columns().frameOf(0)->documentElement().findFirst("body");
    EXPECT_TRUE(body.attribute("class").contains(QStringLiteral("theme-yellow")));
    EXPECT_EQ(m_view->pageArea()->styleSheet(), QStringLiteral("background:#ebe5dd"));

    // Four themes: any other index keeps the theme and leaves the surround without a colour.
    emit looks->selector()->signal_theme_change(4);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(looks->theme(), QStringLiteral("theme-yellow"));
    EXPECT_EQ(m_view->pageArea()->styleSheet(), QStringLiteral("background:"));
}

} // namespace
