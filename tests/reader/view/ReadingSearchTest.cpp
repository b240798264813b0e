// Searching the book in the reading view, through its own class: the hits beside the pages in the side
// bar's place, the side bar back when they go, the same keyword shown again without a new search, and
// a chosen hit turning to its page in search mode.

#include "reader/view/ReadingSearch.h"
#include "reader/view/SearchList.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QListWidget>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

using ReadingSearchTest = readertest::ReadingViewTest;

TEST_F(ReadingSearchTest, HitsTakeTheSideBarsPlaceAndAChosenHitTurnsToItsPage)
{
    ReadingSearch *search = m_view->search();
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->list(), m_view->searchList());
    ASSERT_TRUE(m_view->sideBar()->isVisible());
    QSignalSpy searching(m_view.get(), &ReadWidget::signal_searching);
    search->search(QStringLiteral("茶已经凉了"));
    for (int round = 0; round < 100 && searching.isEmpty(); ++round)
        searching.wait(100);
    ASSERT_FALSE(searching.isEmpty());
    ASSERT_GE(search->results().size(), 2);
    EXPECT_EQ(search->keyword(), QStringLiteral("茶已经凉了"));
    EXPECT_TRUE(search->list()->isVisible());
    EXPECT_FALSE(m_view->sideBar()->isVisible());

    search->list()->hide();
    EXPECT_TRUE(m_view->sideBar()->isVisible());
    search->search(QStringLiteral("茶已经凉了"));
    EXPECT_TRUE(search->list()->isVisible());
    EXPECT_EQ(search->list()->list()->count(), search->results().size());

    emit search->list()->signal_itemClicked(1);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_EQ(search->chosenHit(), 1);
    EXPECT_EQ(m_view->currentPage(), search->results()[1].page);
    EXPECT_TRUE(search->isSearchMode());
    EXPECT_FALSE(search->list()->isVisible());
    EXPECT_TRUE(m_view->sideBar()->isVisible());
}

} // namespace
