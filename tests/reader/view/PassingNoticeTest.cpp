/*
 * Checks small pieces of the shelf and login windows: a notice that removes itself, the menu for
 * moving a book to a category, and the look and place of a completion list. Each test builds its
 * own window and reads the widgets' state directly. The notice test needs a running event loop to
 * see the widget go, while the menu's actions are triggered without opening it.
 */
#include "reader/view/PassingNotice.h"
#include "reader/view/CompleterLook.h"
#include "reader/data/DefaultShelf.h"
#include "reader/view/ShelfBookMenu.h"
#include "tests/reader/support/ReaderTest.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

class PassingNoticeTest : public readertest::ReaderTest
{
};

TEST_F(PassingNoticeTest, ShowsOverTheWindowWithoutBlockingAndGoesByItself)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The QPointer turns null when the label is destroyed, so the test can ask about the notice
    // after it has deleted itself. The last argument keeps its life to 50 ms.
    QPointer<QLabel> notice = showPassingNotice(&window, QStringLiteral("移动成功"), 50);
    ASSERT_FALSE(notice.isNull());
    // Nothing waits for a click: the call came back with the notice on show and no modal box.
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window.rect().contains(notice->geometry()));
    // The spy has to be connected while the notice still exists, and wait() then runs the event
    // loop that lets it expire.
    QSignalSpy gone(notice.data(), &QObject::destroyed);
    EXPECT_TRUE(gone.wait(5000));
    EXPECT_TRUE(notice.isNull());
}

TEST_F(PassingNoticeTest, TheMoveMenuOffersTheWayBackToNoCategory)
{
    QWidget parent;
    // 99 is no category index, so a callback that was never called cannot pass for a choice.
    int chosen = 99;
    ShelfBookMenuActions actions;
    actions.moveBook = [&chosen](int index) { chosen = index; };
    QMenu *menu = shelfBookMenu(&parent, {QStringLiteral("文学"), QStringLiteral("历史")}, actions);
    QMenu *move = nullptr;
    for (QAction *action : menu->actions())
        if (action->menu() && action->text() == QStringLiteral("移动到分类"))
            move = action->menu();
    ASSERT_NE(move, nullptr);
    const QList<QAction *> targets = move->actions();
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0]->text(), DefaultShelf::kUnclassified);
    targets[0]->trigger();
    // The entry added in front has an index of its own, so the categories still count from 0: the
    // third entry, "历史", reports 1.
    EXPECT_EQ(chosen, kUnclassifiedIndex);
    targets[2]->trigger();
    EXPECT_EQ(chosen, 1);
}

} // namespace

namespace
{

TEST_F(PassingNoticeTest, TheCompletionListIsStyledAndShortUnderItsField)
{
    QWidget window;
    window.resize(400, 500);
    auto *account = new QLineEdit(&window);
    account->setGeometry(70, 250, 258, 36);
    auto *completer = new QCompleter(QStringList{"reader", "reader2", "student", "student2"}, account);
    account->setCompleter(completer);
    styleCompleter(completer);
    window.show();
    QApplication::processEvents();
    // An empty prefix matches all four names, so the list opens without any typing.
    completer->setCompletionPrefix(QString());
    completer->complete();
    QApplication::processEvents();
    QWidget *list = completer->popup();
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(list->styleSheet().isEmpty());
    // The popup is a window of its own, so both boxes are turned into screen coordinates before
    // they are compared.
    const QRect listBox(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QRect accountBox(account->mapToGlobal(QPoint(0, 0)), account->size());
    EXPECT_EQ(completer->maxVisibleItems(), 4);
    // The list may cover the lower half of the field, but must not reach its middle.
    EXPECT_GT(listBox.top(), accountBox.center().y());
    EXPECT_EQ(listBox.left(), accountBox.left());
    list->hide();
}

} // namespace
