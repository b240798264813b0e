/*
 * Feeds a main window made-up service answers for the shelf and the reading history and checks the
 * widgets that show them: the book list, the category tree and the history page. The tests sign in
 * by token, size and show the window, and run the event loop before they look at the widgets, so
 * that queued work is done by then. Clicks and keys go to the real widgets, and prompts end up in
 * the fixture's prompter.
 */
#include "reader/data/Json.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/HistoryDelegate.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace
{

using readertest::tokenFor;

class MainWindowShelfTest : public readertest::ReaderTest
{
};

TEST_F(MainWindowShelfTest, ShelfListAnswerFillsTheShelfTreeAndTiles)
{
    MainWindow window;
    window.account().switchAccount(tokenFor("u1"));
    window.resize(1280, 800);
    window.show();
    // Three books come in and two stay: the one with the id ../3, which would point outside its
    // folder if used in a path, is not taken. Of the two, one names a category, so the tree gets a
    // single child.
    window.requests().receiveAnswer(ServiceRequests::ShelfSync, readertest::shelfList(
                          {readertest::listedBook("1", QStringLiteral("三体"), 0, QStringLiteral("科幻")),
                           readertest::listedBook("2", QStringLiteral("活着")), readertest::listedBook("../3", "bad")}));
    QApplication::processEvents();
    EXPECT_EQ(window.shelf().bookCount(), 2);
    ASSERT_NE(window.shelfScreen().list(), nullptr);
    EXPECT_EQ(window.shelfScreen().list()->model()->rowCount(), 2);
    EXPECT_EQ(window.shelfScreen().categories()->root()->childCount(), 1);
    EXPECT_EQ(window.shelfScreen().categories()->root()->child(0)->text(0), QStringLiteral("科幻"));
    EXPECT_FALSE(readertest::saveScreenshot(window, "main-window-shelf").isEmpty());

    // A move report's answer shows the tip.
    window.requests().deliverAnswer(ServiceRequests::BookEdit, "{\"rc\":1}", [&](const ServiceAnswer &answer) {
        window.shelfScreen().controller().booksMovedAnswered(answer);
    });
    // A search that finds nothing says so.
    window.shelfScreen().search(QStringLiteral("不存在"));
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("未找到书籍！")));
}

TEST_F(MainWindowShelfTest, CategoriesAreMadeAndRenamedWhileTheShelfReloadsOnEachChange)
{
    MainWindow window;
    window.account().switchAccount(tokenFor("u1"));
    window.resize(1280, 800);
    window.show();
    window.requests().receiveAnswer(ServiceRequests::ShelfSync,
                                    readertest::shelfList({readertest::listedBook("1", QStringLiteral("三体"), 0,
                                                                                  QStringLiteral("科幻"))}));
    QApplication::processEvents();
    ClassifyList *tree = window.shelfScreen().categories();
    // Reads the names as a person sees them: from the label when a widget sits on the row,
    // otherwise from the item's own text. Items are looked up anew at each call, because a reload
    // may replace them.
    const auto names = [tree] {
        QStringList shown;
        for (int index = 0; index < tree->root()->childCount(); ++index)
        {
            QTreeWidgetItem *child = tree->root()->child(index);
            QWidget *widget = tree->itemWidget(child, 0);
            const QLabel *hover = widget ? widget->findChild<QLabel *>() : nullptr;
            shown.append(hover ? hover->text() : child->text(0));
        }
        return shown;
    };

    // Made with Enter.
    tree->beginNewClassify();
    // Chinese comes in through the input method, as one text.
    tree->lineEdit()->insert(QStringLiteral("历史"));
    QTest::keyClick(tree->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(tree->isEditing());
    EXPECT_EQ(names(), QStringList({QStringLiteral("科幻"), QStringLiteral("历史")}));
    EXPECT_EQ(window.shelf().classifyCount(), 2);

    // Renamed with the tick button.
    tree->beginRename(tree->root()->child(1));
    tree->lineEdit()->setText(QStringLiteral("近代史"));
    // The tick is the first tool button in the row's edit widget. value(0) gives null when there
    // is none, and the assert then stops the test before the click.
    QToolButton *tick = tree->itemWidget(tree->root()->child(1), 0)->findChildren<QToolButton *>().value(0);
    ASSERT_NE(tick, nullptr);
    QTest::mouseClick(tick, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(tree->isEditing());
    EXPECT_EQ(names(), QStringList({QStringLiteral("科幻"), QStringLiteral("近代史")}));
    EXPECT_EQ(window.shelf().classifyName(1), QStringLiteral("近代史"));
}

TEST_F(MainWindowShelfTest, TheListViewOfALongShelfOpensAtItsTop)
{
    MainWindow window;
    window.account().switchAccount(tokenFor("u1"));
    window.resize(1280, 800);
    window.show();
    // Forty books have to overflow the list at this window size, which the check for a maximum
    // above 0 confirms. Without overflow the bar could stand nowhere but at 0, and the test would
    // say nothing about where the list opens.
    QVariantList books;
    for (int index = 1; index <= 40; ++index)
        books.append(readertest::listedBook(QString::number(index), QStringLiteral("书%1").arg(index)));
    window.requests().receiveAnswer(ServiceRequests::ShelfSync, readertest::shelfList(books));
    QApplication::processEvents();
    ShelfList *list = window.shelfScreen().list();
    ASSERT_EQ(list->model()->rowCount(), 40);
    QTest::mouseClick(list->viewSwitch(), Qt::LeftButton);
    QApplication::processEvents();
    // Item views may put off their layout to a timer, so the scroll range is read after a short
    // wait, not right after the click.
    QTest::qWait(50);
    ASSERT_TRUE(list->isListView());
    QScrollBar *bar = list->bookView()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(window, "main-window-list-view").isEmpty());
    // And back to the covers, also from their top.
    QTest::mouseClick(list->viewSwitch(), Qt::LeftButton);
    QApplication::processEvents();
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(MainWindowShelfTest, HistoryAnswersFillThePage)
{
    MainWindow window;
    window.account().switchAccount(tokenFor("u1"));
    window.resize(1280, 800);
    window.show();
    window.shelfScreen().showHistory(true);
    QApplication::processEvents();
    ASSERT_NE(window.shelfScreen().historyPage(), nullptr);
    EXPECT_EQ(window.stackedWidget()->currentWidget(), window.shelfScreen().historyPage());
    const ServiceAnswered historyAnswered = [&](const ServiceAnswer &answer) {
        window.shelfScreen().controller().historyAnswered(answer);
    };
    // The second record has no time and no size and is marked dropoff, so the page has to cope
    // with absent fields.
    const QVariantList records{
        QVariantMap{
            {"dataid", "1"}, {"id", "11"}, {"title", QStringLiteral("三体")}, {"time", QStringLiteral("03月05日")},
            {"filesize", "2621440"}},
        QVariantMap{{"dataid", "2"}, {"id", "12"}, {"title", QStringLiteral("活着")}, {"dropoff", true}}};
    // The records sit deep in the answer: out is a list, its entry holds value, and value has its
    // own rc and ps beside dolist, apart from the outer rc. The two records in dolist become two
    // rows.
    window.requests().deliverAnswer(ServiceRequests::ReadHistory, serializeJson(QVariantMap{
            {"rc", 1},
            {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"rc", 2}, {"ps", 2}, {"dolist", records}}}}}}}), historyAnswered);
    EXPECT_EQ(window.shelfScreen().historyPage()->listWidget()->count(), 2);
    // The row is asked for by dataid: 1 belongs to the first record, whose id is 11.
    EXPECT_EQ(window.shelfScreen().historyPage()->rowActionText("1"), QStringLiteral("加入书架"));
    // The size is shown as the service gives it.
    EXPECT_EQ(window.shelfScreen().historyPage()->listWidget()->item(0)->data(HistoryDelegate::FileSizeRole).toString(),
              QStringLiteral("2621440"));
    // A success whose inner rc and ps are 0 and whose dolist is empty leaves the page with a page
    // count of 0.
    window.requests().deliverAnswer(ServiceRequests::ReadHistory, serializeJson(QVariantMap{
                          {"rc", 1},
                          {"out", QVariantList{QVariantMap{
                                      {"value", QVariantMap{{"rc", 0}, {"ps", 0}, {"dolist", QVariantList{}}}}}}}}), historyAnswered);
    EXPECT_EQ(window.shelfScreen().historyPage()->pageCount(), 0);
}

TEST_F(MainWindowShelfTest, HistoryPageOpensAgainAfterGoingBackToTheShelf)
{
    MainWindow window;
    window.account().switchAccount(tokenFor("u1"));
    window.resize(1280, 800);
    window.show();
    window.shelfScreen().showHistory(true);
    QApplication::processEvents();
    ASSERT_NE(window.shelfScreen().historyPage(), nullptr);
    window.on_shelf_slot();
    // processEvents does not carry out deferred deletions, so the DeferredDelete events are sent
    // by hand. Without this the history page could still be there at the check below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(window.shelfScreen().historyPage(), nullptr);
    // The second opening has to build a new page, since the old one is gone. A stale pointer to it
    // would fail here.
    window.shelfScreen().showHistory(true);
    QApplication::processEvents();
    ASSERT_NE(window.shelfScreen().historyPage(), nullptr);
    EXPECT_EQ(window.stackedWidget()->currentWidget(), window.shelfScreen().historyPage());
}

} // namespace
