// The shelf keeps its order: unread books stay where they were when a book is closed and when a category
// is made or renamed, in every sort order, on the screen and in book.xml; after a restart the shelf
// sorts by reading time again, starting from the order book.xml holds.

#include "reader/view/ClassifyList.h"
#include "reader/view/SearchLine.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "tests/reader/journeys/JourneyTest.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

// The first test downloads and reads k1; k2 to k5 stay unread, and their order is what the tests
// compare.
const QStringList kBooks{"k1", "k2", "k3", "k4", "k5"};

// The helpers read the order of the unread books from two places, the visible rows and book.xml,
// and work the category tree through clicks and keys. They are static and take the window, because
// one test has two windows.
class ShelfOrderJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        // Every title contains 书, so the search in the last test has something to match in each
        // book.
        QList<testsupport::ServiceBook> books;
        for (const QString &bookId : kBooks)
            books.append(qvbfBook(bookId, QStringLiteral("书") + bookId));
        startService(books);
    }

    static void settle(MainWindow &window)
    {
        // The requests are waited out first and the events run afterwards, so that what the
        // answers posted has been handled before a test looks at the shelf.
        window.requests().waitForRequests();
        QApplication::processEvents();
    }

    // Drops k1, so a move of the book being read cannot fail a comparison. The filter keeps the
    // sequence of the rest: {"k3", "k1", "k2"} gives {"k3", "k2"}.
    static QStringList withoutRead(QStringList ids) { return ids.filter(QRegularExpression("^k[2-5]$")); }

    // The ids of the unread books the shelf shows, in their order.
    static QStringList shownUnread(MainWindow &window)
    {
        QStringList shown;
        // Rows are taken in model order and those the view hides are skipped, which leaves what a
        // reader sees from top to bottom.
        const ShelfBookModel *books = window.shelfScreen().list()->model();
        for (int row = 0; row < books->rowCount(); ++row)
            if (!window.shelfScreen().list()->bookView()->isRowHidden(row))
                shown.append(books->bookAt(row).bookId);
        return withoutRead(shown);
    }

    // The same books as book.xml orders them, read afresh in the order it was written for.
    static QStringList storedUnread(MainWindow &window)
    {
        // A separate shelf object loads the file, so the result shows what was saved and not what
        // the window holds in memory. A failed load gives an empty list, which cannot equal the
        // four ids expected.
        DefaultShelf stored;
        stored.setFileName(window.shelf().fileName());
        if (stored.load() != 0)
            return {};
        return withoutRead(stored.bookKeys());
    }

    static ClassifyList *tree(MainWindow &window) { return window.shelfScreen().categories(); }

    // Returns void because ASSERT macros need it; a failed one leaves this helper, not the calling
    // test.
    static void makeCategory(MainWindow &window, const QString &name)
    {
        QPushButton *add = buttonWithText<QPushButton>(&window, QStringLiteral("新建分类"));
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(tree(window)->isEditing());
        // insert() types at the cursor and replaces selected text; Return then ends the edit.
        tree(window)->lineEdit()->insert(name);
        QTest::keyClick(tree(window)->lineEdit(), Qt::Key_Return);
        settle(window);
    }

    static void renameLastCategory(MainWindow &window, const QString &name)
    {
        QTreeWidgetItem *root = tree(window)->root();
        ASSERT_GT(root->childCount(), 0);
        // Takes the last child of the root as the category just made, so makeCategory has to come
        // first.
        QTreeWidgetItem *item = root->child(root->childCount() - 1);
        // The hover slot is called directly, without moving the mouse, and the row's buttons are
        // then looked up in its item widget.
        tree(window)->on_itemEntered_slot(item, 0);
        QWidget *hover = tree(window)->itemWidget(item, 0);
        // The second tool button is the one that starts the edit. value(1) gives null when there
        // are fewer than two, which the next check reports.
        QToolButton *edit = hover ? hover->findChildren<QToolButton *>().value(1) : nullptr;
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(tree(window)->isEditing());
        tree(window)->lineEdit()->setText(name);
        QTest::keyClick(tree(window)->lineEdit(), Qt::Key_Return);
        settle(window);
    }

    // Back to every category, as the tree's root is clicked.
    static void showAll(MainWindow &window)
    {
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // and not to the tree widget.
        const QRect place = tree(window)->visualItemRect(tree(window)->root());
        QTest::mouseClick(tree(window)->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
        settle(window);
    }
};

TEST_F(ShelfOrderJourneyTest, UnreadBooksKeepTheirPlacesAcrossClosingABookAndCategoryEditsInEveryOrder)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, kBooks));
    settle(window);
    ASSERT_TRUE(download(window, "k1"));
    QComboBox *sort = window.shelfScreen().list()->sortBox();
    // The four sort modes run in one window, so categories pile up: mode 3 starts with three
    // renamed ones already in the tree.
    for (int mode = 0; mode < 4; ++mode)
    {
        sort->setCurrentIndex(mode);
        settle(window);
        ASSERT_EQ(window.shelf().sortMode(), mode);
        // Saved by hand once, so the file holds this mode's order; the later comparisons read the
        // file as the actions left it.
        ASSERT_EQ(window.shelf().save(), 0);
        const QStringList order = shownUnread(window);
        // Without this check two empty lists would count as the same order.
        ASSERT_EQ(order.size(), 4) << mode;
        EXPECT_EQ(storedUnread(window), order) << mode;

        ASSERT_NE(openQvbf(window, "k1"), nullptr) << mode;
        ASSERT_TRUE(leaveBook(window)) << mode;
        settle(window);
        EXPECT_EQ(shownUnread(window), order) << "closing a book, order " << mode;
        EXPECT_EQ(storedUnread(window), order) << "closing a book, order " << mode;

        const QString name = QStringLiteral("分类") + QString::number(mode);
        makeCategory(window, name);
        // Back at the root, the comparison covers the whole shelf and not one category's books.
        showAll(window);
        EXPECT_EQ(shownUnread(window), order) << "a new category, order " << mode;
        EXPECT_EQ(storedUnread(window), order) << "a new category, order " << mode;

        renameLastCategory(window, name + QStringLiteral("甲"));
        showAll(window);
        EXPECT_EQ(shownUnread(window), order) << "a renamed category, order " << mode;
        EXPECT_EQ(storedUnread(window), order) << "a renamed category, order " << mode;
    }
}

TEST_F(ShelfOrderJourneyTest, AfterARestartTheShelfSortsByReadingTimeAgainFromTheOrderLastShown)
{
    MainWindow &first = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(first, kBooks));
    settle(first);
    QComboBox *sort = first.shelfScreen().list()->sortBox();
    sort->setCurrentIndex(3);
    settle(first);
    EXPECT_EQ(first.shelf().sortMode(), 3);
    const QStringList shown = shownUnread(first);
    ASSERT_EQ(shown.size(), 4);
    // No save is called here, so the test waits until the new order has reached the file.
    ASSERT_TRUE(waitUntil([&] { return storedUnread(first) == shown; }));
    QFile file(first.shelf().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The chosen sort is not written to the file, which fits the return to mode 0 below.
    EXPECT_FALSE(file.readAll().contains("<sort"));

    // Entering the same machine again plays the restart. The list in shown is a copy and does not
    // depend on the first window.
    MainWindow &again = enterMachine("machine");
    settle(again);
    EXPECT_EQ(again.shelf().sortMode(), 0);
    EXPECT_EQ(again.shelfScreen().list()->sortBox()->currentIndex(), 0);
    // Unread books have equal (no) reading times: they come in the order the file holds.
    EXPECT_EQ(shownUnread(again), shown);
}

// The sort chosen last stays the shelf's while the reader runs, whatever the shelf window did in between
// (a search, a new category).
TEST_F(ShelfOrderJourneyTest, TheChosenSortLastsThroughASearchAndANewCategory)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, kBooks));
    settle(window);
    QComboBox *sort = window.shelfScreen().list()->sortBox();
    sort->setCurrentIndex(2);
    settle(window);
    EXPECT_EQ(window.shelf().sortMode(), 2);

    QLineEdit *search = window.shelfScreen().list()->searchField();
    search->setText(QStringLiteral("书"));
    QTest::keyClick(search, Qt::Key_Return);
    settle(window);
    // The sort is changed from 2 to 3 while the search is in place, so the checks below cannot
    // pass on the earlier choice.
    sort->setCurrentIndex(3);
    settle(window);
    EXPECT_EQ(window.shelf().sortMode(), 3);

    makeCategory(window, QStringLiteral("新分类"));
    showAll(window);
    EXPECT_EQ(window.shelf().sortMode(), 3);
    EXPECT_EQ(sort->currentIndex(), 3);
    int position = -1;
    DefaultShelf stored;
    stored.setFileName(window.shelf().fileName());
    // The copy gets the window's category user before it loads, so the new category is looked up
    // for the same user.
    stored.setClassifyUser(window.shelf().classifyUser());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_TRUE(stored.indexOfClassify(QStringLiteral("新分类"), position));
}

} // namespace

