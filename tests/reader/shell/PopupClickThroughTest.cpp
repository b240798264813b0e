// A click while the completion list shows: on one of its entries it stays the list's; outside the list,
// on its frame or on its empty rows it closes the list and gives the field beneath the focus.

#include "reader/shell/PopupClickThrough.h"
#include "tests/reader/support/ReaderTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace
{

class PopupClickThroughTest : public readertest::ReaderTest
{
};

TEST_F(PopupClickThroughTest, OnlyAnEntryKeepsTheClick)
{
    // Entry is the one place where the press must not reach the field; the other three differ in
    // which widget gets the event and where.
    enum Place { Entry, Frame, EmptyRows, Outside };
    struct Case
    {
        Place place;
        bool passesThrough;
    };
    for (const Case &given : {Case{Entry, false}, Case{Frame, true}, Case{EmptyRows, true}, Case{Outside, true}})
    {
        QWidget window;
        window.resize(400, 500);
        // The two fields touch: this one ends at y = 136, where the next begins, so the list that
        // drops down from it lies over the lower field.
        auto *account = new QLineEdit(&window);
        account->setGeometry(70, 100, 258, 36);
        auto *below = new QLineEdit(&window);
        below->setGeometry(70, 136, 258, 200);
        auto *completer = new QCompleter(QStringList{"reader"}, account);
        account->setCompleter(completer);
        QAbstractItemView *list = completer->popup();
        new PopupClickThrough(list, account);
        window.show();
        account->setFocus();
        QApplication::processEvents();
        // An empty prefix matches every completion, so the single entry is listed without any
        // typing.
        completer->setCompletionPrefix(QString());
        completer->complete();
        // Room for empty rows under the one entry.
        list->resize(list->width(), 120);
        QApplication::processEvents();
        ASSERT_TRUE(list->isVisible());

        // The Entry case uses these values as they stand: the middle of the first row, in viewport
        // coordinates.
        QWidget *receiver = list->viewport();
        QPoint at = list->visualRect(list->model()->index(0, 0)).center();
        if (given.place == EmptyRows)
            at = QPoint(at.x(), list->viewport()->height() - 3);
        else if (given.place == Frame)
        {
            receiver = list;
            // The frame lies outside the viewport, so the press goes to the list itself, on its
            // last pixel row: y = 119 at a height of 120.
            at = QPoint(list->width() / 2, list->height() - 1);
        }
        else if (given.place == Outside)
        {
            receiver = list;
            // Ten pixels above the field's lower edge, clear of the list, but still sent to the
            // list, since an open popup receives presses made outside it.
            at = list->mapFromGlobal(below->mapToGlobal(QPoint(10, below->height() - 10)));
        }
        // The point must lie over the lower field in all four cases, or its focus would prove
        // nothing.
        ASSERT_TRUE(below->rect().contains(below->mapFromGlobal(receiver->mapToGlobal(at)))) << given.place;
        QMouseEvent press(QEvent::MouseButtonPress, at, receiver->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(receiver, &press);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(below->hasFocus(), given.passesThrough) << given.place;
        if (given.passesThrough)
        {
            EXPECT_FALSE(list->isVisible()) << given.place;
        }
        // The Entry case may leave the list open, so it is closed before the window goes.
        list->hide();
    }
}

} // namespace
