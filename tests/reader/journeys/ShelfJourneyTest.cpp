// A member keeps the shelf in order through the real window: makes, renames and deletes a category,
// moves books into it and back, sorts by each order the drop-down offers, switches between covers and
// the list, searches, and deletes several books at once.

#include "reader/view/ClassifyList.h"
#include "reader/view/SearchLine.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

const QString kFiction = QStringLiteral("科幻");

class ShelfJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const testsupport::ServiceBook first = qvbfBook("j1", QStringLiteral("山中夜读"));
        testsupport::ServiceBook second = first;
        second.bookId = "j2";
        second.title = QStringLiteral("夜雨集");
        testsupport::ServiceBook third = first;
        third.bookId = "j3";
        third.title = QStringLiteral("围城");
        startService({first, second, third});
    }

    // The books go onto the user's shelf in "科幻" one after the other, a second apart, so that each has
    // an addition time of its own.
    bool shelveInFiction(MainWindow &window, const QStringList &bookIds)
    {
        for (const QString &bookId : bookIds)
        {
            window.shelfScreen().controller().requestBookEdit(ShelfRequests::bookMoves(QString(), kFiction, {bookId}));
            window.requests().waitForRequests();
            QTest::qWait(1100);
        }
        window.readingSide().bookRequests().requestShelfSync();
        return waitUntil([&] { return window.shelf().bookCount() == bookIds.size(); });
    }

    static ShelfList *list(MainWindow &window) { return window.shelfScreen().list(); }
    static ClassifyList *tree(MainWindow &window) { return window.shelfScreen().categories(); }

    // The ids of the books the shelf shows, in their order.
    static QStringList shownIds(MainWindow &window)
    {
        QStringList shown;
        const ShelfBookModel *books = list(window)->model();
        for (int row = 0; row < books->rowCount(); ++row)
            if (!list(window)->bookView()->isRowHidden(row))
                shown.append(books->bookAt(row).bookId);
        return shown;
    }

    // The category names the tree shows (an entry under the mouse shows its name in its hover widget).
    static QStringList categoryNames(MainWindow &window)
    {
        QStringList names;
        QTreeWidgetItem *root = tree(window)->root();
        for (int index = 0; index < root->childCount(); ++index)
        {
            QWidget *hover = tree(window)->itemWidget(root->child(index), 0);
            const QLabel *label = hover ? hover->findChild<QLabel *>() : nullptr;
            names.append(label ? label->text() : root->child(index)->text(0));
        }
        return names;
    }

    static QTreeWidgetItem *categoryItem(MainWindow &window, const QString &name)
    {
        const int index = categoryNames(window).indexOf(name);
        return index >= 0 ? tree(window)->root()->child(index) : nullptr;
    }

    // The button of the entry's hover widget: 0 delete, 1 edit.
    static QToolButton *hoverButton(MainWindow &window, QTreeWidgetItem *item, int which)
    {
        tree(window)->on_itemEntered_slot(item, 0);
        QWidget *hover = tree(window)->itemWidget(item, 0);
        return hover ? hover->findChildren<QToolButton *>().value(which) : nullptr;
    }

    static void settle(MainWindow &window)
    {
        window.requests().waitForRequests();
        QApplication::processEvents();
    }

    // Clicks the category in the tree, as the user chooses it.
    static void chooseCategory(MainWindow &window, const QString &name)
    {
        QTreeWidgetItem *item = name == QStringLiteral("全部分类") ? tree(window)->root() : categoryItem(window, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        const QRect place = tree(window)->visualItemRect(item);
        QTest::mouseClick(tree(window)->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
        settle(window);
    }

    // The right button on the book's tile, then "移动到分类" and the category in its menu.
    static void moveBook(MainWindow &window, const QString &bookId, const QString &category)
    {
        clickShelfEntryWith(window, bookId, Qt::RightButton);
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<QMenu *>(widget); shown && shown->isVisible())
                    menu = shown;
            return menu != nullptr;
        }));
        QMenu *moves = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("移动到分类"))
                moves = action->menu();
        ASSERT_NE(moves, nullptr);
        QAction *target = nullptr;
        for (QAction *action : moves->actions())
            if (action->text() == category)
                target = action;
        ASSERT_NE(target, nullptr) << category.toStdString();
        target->trigger();
        menu->close();
        settle(window);
    }

    static void clickShelfEntryWith(MainWindow &window, const QString &bookId, Qt::MouseButton button)
    {
        const QRect place = entryRect(window, bookId);
        ASSERT_FALSE(place.isNull()) << bookId.toStdString();
        readertest::clickShelfEntry(window, place, button);
    }
};

TEST_F(ShelfJourneyTest, ACategoryIsMadeRenamedFilledEmptiedAndDeleted)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveInFiction(window, {"j1", "j2"}));
    settle(window);
    EXPECT_EQ(categoryNames(window), QStringList({kFiction}));

    // 新建分类, a name, Enter.
    QPushButton *add = buttonWithText<QPushButton>(&window, QStringLiteral("新建分类"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(tree(window)->isEditing());
    tree(window)->lineEdit()->insert(QStringLiteral("近代史")); // as the input method hands it over
    QTest::keyClick(tree(window)->lineEdit(), Qt::Key_Return);
    settle(window);
    EXPECT_FALSE(tree(window)->isEditing());
    EXPECT_EQ(categoryNames(window), QStringList({kFiction, QStringLiteral("近代史")}));

    // Renamed through the entry's edit button and the tick.
    QToolButton *edit = hoverButton(window, categoryItem(window, QStringLiteral("近代史")), 1);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(tree(window)->isEditing());
    tree(window)->lineEdit()->setText(QStringLiteral("历史"));
    QTest::keyClick(tree(window)->lineEdit(), Qt::Key_Return);
    settle(window);
    EXPECT_EQ(categoryNames(window), QStringList({kFiction, QStringLiteral("历史")}));
    EXPECT_EQ(window.shelf().classifyName(1), QStringLiteral("历史"));
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-journey-categories").isEmpty());

    // A book moved into it shows there alone, and moved back leaves it empty.
    moveBook(window, "j1", QStringLiteral("历史"));
    chooseCategory(window, QStringLiteral("历史"));
    EXPECT_EQ(list(window)->classifyName(), QStringLiteral("历史"));
    EXPECT_EQ(shownIds(window), QStringList({"j1"}));
    EXPECT_EQ(attributeValue(recordOf(window, "j1"), "classify"), QStringLiteral("历史"));
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-journey-moved").isEmpty());
    moveBook(window, "j1", kFiction);
    EXPECT_TRUE(shownIds(window).isEmpty());
    chooseCategory(window, kFiction);
    QStringList fiction = shownIds(window);
    fiction.sort();
    EXPECT_EQ(fiction, QStringList({"j1", "j2"}));

    // A category with the user's books stays; the emptied one goes.
    prompter().clear();
    QToolButton *remove = hoverButton(window, categoryItem(window, kFiction), 0);
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle(window);
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("该分类下存在图书，请移动或删除图书后再删除该分类")));
    remove = hoverButton(window, categoryItem(window, QStringLiteral("历史")), 0);
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle(window);
    EXPECT_EQ(categoryNames(window), QStringList({kFiction}));
    EXPECT_EQ(window.shelf().classifyCount(), 1);
}

TEST_F(ShelfJourneyTest, TheShelfSortsByEachOrderSwitchesViewsSearchesAndDeletesSeveralBooks)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveInFiction(window, {"j1", "j2", "j3"}));
    settle(window);

    // A download leaves the tile where it was clicked: a second click there opens that book.
    const QStringList before = shownIds(window);
    ASSERT_EQ(before.size(), 3);
    const QString middle = before.at(1);
    const QRect place = entryRect(window, middle);
    ASSERT_TRUE(download(window, middle));
    EXPECT_EQ(shownIds(window), before);
    EXPECT_EQ(entryRect(window, middle), place);
    readertest::clickShelfEntry(window, place);
    ReadWidget *view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = window.readingSide().readWidget()) && view->pageCount() > 0; }, 30000));
    EXPECT_EQ(view->bookId(), middle);
    ASSERT_TRUE(leaveBook(window));

    // Read one more book a second later, so that two books have reading times of their own.
    ASSERT_TRUE(download(window, "j1"));
    QTest::qWait(1100);
    ASSERT_NE(openQvbf(window, "j1"), nullptr);
    ASSERT_TRUE(leaveBook(window));

    // Each order: the label says it and the tiles follow it.
    QComboBox *sort = list(window)->sortBox();
    ASSERT_EQ(sort->count(), 4);
    const struct
    {
        const char *label, *attribute;
        bool newestFirst;
    } orders[] = {{"最近阅读降序", "readtime", true},
                  {"最近阅读升序", "readtime", false},
                  {"下载时间降序", "addtime", true},
                  {"下载时间升序", "addtime", false}};
    for (int mode = 3; mode >= 0; --mode)
    {
        sort->setCurrentIndex(mode);
        settle(window);
        EXPECT_EQ(sort->currentText(), QString::fromUtf8(orders[mode].label));
        EXPECT_EQ(window.shelf().sortMode(), mode);
        const QStringList shown = shownIds(window);
        ASSERT_EQ(shown.size(), 3) << mode;
        for (int at = 0; at + 1 < shown.size(); ++at)
        {
            const QString earlier = attributeValue(recordOf(window, shown[at]), orders[mode].attribute);
            const QString later = attributeValue(recordOf(window, shown[at + 1]), orders[mode].attribute);
            EXPECT_TRUE(orders[mode].newestFirst ? earlier >= later : earlier <= later)
                << orders[mode].label << ": " << earlier.toStdString() << " then " << later.toStdString();
        }
        // The book read last leads the newest reading first.
        if (mode == 0)
        {
            EXPECT_EQ(shown.first(), "j1");
        }
    }
    sort->showPopup();
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(*sort->view()->window(), "shelf-journey-sort-list").isEmpty());
    sort->hidePopup();

    // The list and back to the covers; the list starts at its top.
    QTest::mouseClick(list(window)->viewSwitch(), Qt::LeftButton);
    settle(window);
    EXPECT_TRUE(list(window)->isListView());
    EXPECT_EQ(shownIds(window).size(), 3);
    EXPECT_EQ(list(window)->bookView()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-journey-list-view").isEmpty());
    QTest::mouseClick(list(window)->viewSwitch(), Qt::LeftButton);
    settle(window);
    EXPECT_FALSE(list(window)->isListView());
    EXPECT_EQ(shownIds(window).size(), 3);

    // A search shows the books whose title holds the text; an empty search all of them.
    SearchLine *search = list(window)->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    search->insert(QStringLiteral("夜雨"));
    QTest::keyClick(search, Qt::Key_Return);
    settle(window);
    EXPECT_EQ(shownIds(window), QStringList({"j2"}));
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-journey-search").isEmpty());
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    settle(window);
    EXPECT_EQ(shownIds(window).size(), 3);

    // 全选, 删除, 确定: every book leaves the shelf.
    QTest::mouseClick(list(window)->selectAllBox(), Qt::LeftButton);
    QPushButton *remove = buttonWithText<QPushButton>(list(window), QStringLiteral("删除"));
    ASSERT_NE(remove, nullptr);
    prompter().clear();
    prompter().answer(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    settle(window);
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("确定要删除这些书籍？")));
    EXPECT_TRUE(waitUntil([&] { return shownIds(window).isEmpty(); }));
    EXPECT_TRUE(recordOf(window, "j1").isEmpty());
    EXPECT_FALSE(readertest::saveScreenshot(window, "shelf-journey-emptied").isEmpty());
}

} // namespace
