// The contents of the book in the reading view, reached through its own class: the panel shown over the
// other panels and hidden again, and a chosen entry closing it on the chapter's page.

#include "reader/view/Catalog.h"
#include "reader/view/MarkList.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingContents.h"
#include "tests/reader/view/ReadingViewFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

using ReadingContentsTest = readertest::ReadingViewTest;

TEST_F(ReadingContentsTest, ThePanelTakesThePlaceOfOtherPanelsAndAnEntryClosesIt)
{
    ReadingContents *contents = m_view->contents();
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->panel(), m_view->catalog());
    m_view->bookmarks()->togglePanel();
    ASSERT_TRUE(m_view->bookmarkList()->isVisible());

    contents->togglePanel();
    EXPECT_TRUE(contents->panel()->isVisible());
    EXPECT_FALSE(m_view->bookmarkList()->isVisible());
    contents->togglePanel();
    EXPECT_FALSE(contents->panel()->isVisible());

    contents->togglePanel();
    QSignalSpy unchecked(m_view.get(), &ReadWidget::signal_uncheckToolBar);
    const QList<Contents::CONTENTS> entries = contents->panel()->entries();
    ASSERT_EQ(entries.size(), 4);
    emit contents->panel()->signal_itemSelect(entries[2]);
    ASSERT_TRUE(waitForPages(1));
    EXPECT_FALSE(contents->panel()->isVisible());
    EXPECT_EQ(unchecked.count(), 1);
    EXPECT_EQ(m_view->currentPage(), m_view->pageOfParagraph(entries[2].paraix.toInt()));
}

} // namespace
