// A reader leaves a book for the shelf and comes back: the title bar shows the book while it is open
// and the shelf's tabs once it is left; the shelf tab never shows the shelf behind an open book, and
// another book opens afterwards.

#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QStackedWidget>

#include <gtest/gtest.h>

namespace
{

class ShelfTabJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const testsupport::ServiceBook first = qvbfBook("s1", QStringLiteral("山中夜读"));
        testsupport::ServiceBook second = first;
        second.bookId = "s2";
        second.title = QStringLiteral("夜雨集");
        startService({first, second});
    }

    static QPushButton *tab(MainWindow &window, const char *name)
    {
        return window.titleBar()->findChild<QPushButton *>(name);
    }
};

TEST_F(ShelfTabJourneyTest, TheShelfTabLeavesTheBookAndAnotherBookOpensAfterwards)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {"s1", "s2"}));
    ASSERT_TRUE(download(window, "s1"));
    ASSERT_TRUE(download(window, "s2"));
    ReadWidget *view = openQvbf(window, "s1");
    ASSERT_NE(view, nullptr);

    // Reading form: the book's title, no shelf tabs to wander off through.
    CTitleBar *bar = window.titleBar();
    EXPECT_EQ(bar->height(), 32);
    EXPECT_FALSE(tab(window, "shelf")->isVisible());
    EXPECT_FALSE(tab(window, "readed")->isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("山中夜读"));
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-tab-journey-reading").isEmpty());

    // Whatever reaches the shelf tab while a book is open leaves the book first.
    tab(window, "shelf")->click();
    window.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_EQ(window.readingSide().readWidget(), nullptr);
    EXPECT_EQ(window.stackedWidget()->currentIndex(), 0);
    EXPECT_EQ(bar->height(), 66);
    EXPECT_TRUE(tab(window, "shelf")->isVisible());
    EXPECT_TRUE(tab(window, "shelf")->isChecked());
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-tab-journey-shelf").isEmpty());
    // Each book once: the entries made while the books came down are the books' entries, not extra ones.
    const ShelfBookModel *books = window.shelfScreen().list()->model();
    QStringList shown;
    for (int row = 0; row < books->rowCount(); ++row)
        if (!window.shelfScreen().list()->bookView()->isRowHidden(row))
            shown.append(books->bookAt(row).bookId);
    shown.sort();
    EXPECT_EQ(shown, QStringList({"s1", "s2"}));

    // Back to the book, then out through "退出阅读" and into the other book.
    view = openQvbf(window, "s1");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bookId(), "s1");
    ASSERT_TRUE(leaveBook(window));
    EXPECT_EQ(window.stackedWidget()->currentIndex(), 0);
    EXPECT_TRUE(tab(window, "shelf")->isVisible());
    view = openQvbf(window, "s2");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bookId(), "s2");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("夜雨集"));
    EXPECT_EQ(bar->height(), 32);
    ASSERT_TRUE(leaveBook(window));
}

} // namespace
