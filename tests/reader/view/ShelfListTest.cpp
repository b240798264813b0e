/*
 * Drives the whole ShelfList widget: clicks, the entry menu, selection, the text of an empty
 * shelf, the sort box and the switch between cover and list view. The fixture fills the list with
 * two books of different kinds, and the tests reach its view, model and controls through accessors
 * and follow its signals with spies. Questions to the user go through the fixture's prompter, so
 * an answer has to be queued before the action that asks. Some tests grab the painted widget and
 * count pixels, because what they check has no other trace.
 */
#include "reader/view/ShelfBookDelegate.h"
#include "reader/view/ShelfBookMenu.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QComboBox>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

class ShelfListTest : public readertest::ReaderTest
{
protected:
    // Row 0 becomes an imported PDF without a book id, row 1 a shop book with id 7 that is not
    // downloaded. The tests address them by these row numbers, so the order matters. initUi() runs
    // before the list is resized and filled.
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_list.initUi(0, nullptr);
        m_list.resize(1000, 700);
        ShelfBook pdf;
        pdf.filePath = "/i/a.pdf";
        pdf.name = QStringLiteral("讲义");
        pdf.local = true;
        pdf.download = "1";
        ShelfBook ebk;
        ebk.filePath = "/b/7.ebk";
        ebk.bookId = "7";
        ebk.name = QStringLiteral("围城");
        ebk.download = "0";
        m_list.setBooks({pdf, ebk});
    }
    QRect placeOf(int row) const { return m_list.bookView()->visualRect(m_list.model()->index(row)); }
    // A null point stands for the middle of the row. QPoint(0, 0) counts as null, so the very
    // first pixel cannot be clicked through this helper.
    void click(int row, Qt::MouseButton button, QPoint at = {})
    {
        const QPoint point = at.isNull() ? placeOf(row).center() : at;
        QTest::mouseClick(m_list.bookView()->viewport(), button, Qt::NoModifier, point);
    }
    void listView()
    {
        // The slot is called by hand because setChecked() does not emit clicked(). The switch is
        // set first, so that the slot finds it in its new position.
        m_list.viewSwitch()->setChecked(true);
        m_list.on_switchListing_slot();
    }

    ShelfList m_list;
};

// The same row is clicked twice: in the middle in cover view, which reports false, and on its
// button in list view, which reports true. The entry in the signal must describe the book and the
// action currently offered for it.
TEST_F(ShelfListTest, AClickReportsTheEntryAndWhetherItsButtonWasHit)
{
    m_list.show();
    QApplication::processEvents();
    std::vector<std::pair<ShelfEntry, bool>> clicks;
    QObject::connect(&m_list, &ShelfList::signal_bookClicked, &m_list,
                     [&](const ShelfEntry &entry, bool onAction) { clicks.emplace_back(entry, onAction); });
    click(1, Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first.bookId(), "7");
    EXPECT_EQ(clicks[0].first.state(), 0);
    EXPECT_FALSE(clicks[0].second);

    // The list view's button: the entry knows the action it shows.
    const ShelfBook pdf = m_list.model()->bookAt(0);
    const ShelfBook ebk = m_list.model()->bookAt(1);
    listView();
    // The copies were taken before the switch and are put back after it, so the test does not rely
    // on the rows surviving the change of view.
    m_list.setBooks({pdf, ebk});
    QApplication::processEvents();
    click(1, Qt::LeftButton, m_list.bookView()->delegate()->actionRect(placeOf(1)).center());
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_TRUE(clicks[1].second);
    EXPECT_EQ(clicks[1].first.actionText(), QStringLiteral("开始下载"));
    EXPECT_EQ(clicks[1].first.format(), "EBK");
}

// The check box decides whether the file goes too. For the PDF it starts unchecked and can be
// changed; for the other book it is checked and locked, so the answer's false has no effect and
// deleteFiles is still true.
TEST_F(ShelfListTest, DeleteOffersTheSourceFileChoiceOnlyForPdf)
{
    QSignalSpy deleted(&m_list, &ShelfList::signal_bookDeleted);
    struct Case
    {
        int row;
        bool checkBoxChecked;
        bool checkBoxEnabled;
        bool deleteFiles;
    };
    // The answers leave the check box unchecked: only a PDF can keep its file.
    const Case cases[] = {{0, false, true, false}, {1, true, false, true}};
    for (const Case &expected : cases)
    {
        // Queued before the action is triggered, as the question is asked inside trigger(). Answer
        // 0 confirms, and answer 1 further down cancels.
        prompter().answer(0, false);
        QMenu *menu = m_list.bookMenu(expected.row);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().first()->text(), QStringLiteral("删除图书"));
        menu->actions().first()->trigger();
        const Prompt &prompt = prompter().prompts().last();
        EXPECT_EQ(prompt.text, QStringLiteral("确定要删除该书籍？"));
        EXPECT_EQ(prompt.checkBoxChecked, expected.checkBoxChecked) << expected.row;
        EXPECT_EQ(prompt.checkBoxEnabled, expected.checkBoxEnabled) << expected.row;
        ASSERT_EQ(deleted.count(), 1);
        // Taking the signal out resets the spy, so that the next case again expects a count of
        // exactly one. The book is still in the model at this point: the list reports the deletion
        // and leaves the row alone.
        const QList<QVariant> signal = deleted.takeFirst();
        EXPECT_EQ(signal[0].toString(), m_list.model()->bookAt(expected.row).filePath);
        EXPECT_EQ(signal[1].toString(), m_list.model()->bookAt(expected.row).bookId);
        EXPECT_EQ(signal[2].toBool(), expected.deleteFiles) << expected.row;
        delete menu;
    }
    prompter().answer(1);
    QMenu *menu = m_list.bookMenu(1);
    menu->actions().first()->trigger();
    EXPECT_EQ(deleted.count(), 0);
    delete menu;
    // The list has rows 0 and 1. A row past the end yields no menu, so callers have to check for
    // null.
    EXPECT_EQ(m_list.bookMenu(2), nullptr);
}

// "未分类" comes first and takes the book out of its category; the user categories follow in their order.
TEST_F(ShelfListTest, MoveMenuMapsActionsToCategoryIndexes)
{
    m_list.setClassifyNames({"A", QStringLiteral("很长很长很长很长很长很长的分类名称")});
    QSignalSpy moved(&m_list, &ShelfList::signal_bookMove);
    QMenu *menu = m_list.bookMenu(1);
    // The deletion is the menu's first action and the submenu for moving its last. The test finds
    // them by these positions.
    QMenu *move = menu->actions().last()->menu();
    ASSERT_NE(move, nullptr);
    ASSERT_EQ(move->actions().size(), 3);
    EXPECT_EQ(move->actions()[0]->text(), QStringLiteral("未分类"));
    EXPECT_EQ(move->actions()[1]->text(), "A");
    EXPECT_TRUE(move->actions()[2]->text().endsWith(QStringLiteral("…")));
    // Action n stands for category n - 1, with a constant of its own for the first action. The
    // signal carries the index and not the text, since the text of a long name is cut and ends in
    // an ellipsis.
    const int expectedIndex[] = {kUnclassifiedIndex, 0, 1};
    for (int action = 0; action < 3; ++action)
    {
        move->actions()[action]->trigger();
        ASSERT_EQ(moved.count(), 1) << action;
        const QList<QVariant> signal = moved.takeFirst();
        EXPECT_EQ(signal[0].toInt(), expectedIndex[action]) << action;
        EXPECT_EQ(signal[1].toString(), "/b/7.ebk");
    }
    delete menu;
}

// The right button must open the menu without also reporting a click. The menu has to be opened
// without blocking, because the test looks for it after the click has returned.
TEST_F(ShelfListTest, ARightClickOpensTheEntryMenu)
{
    m_list.show();
    QApplication::processEvents();
    QSignalSpy clicked(&m_list, &ShelfList::signal_bookClicked);
    click(0, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    QMenu *shown = nullptr;
    // The list gives no access to the menu it opened, so it is looked for among the application's
    // windows. It is closed at the end, since an open popup would catch the mouse input that
    // follows.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
            shown = menu;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->actions().first()->text(), QStringLiteral("删除图书"));
    shown->close();
}

// Goes from a full selection over one remaining book to an empty shelf and back to one book, so
// each part relies on the state the part before left.
TEST_F(ShelfListTest, SelectAllChecksEveryRowAndTheEmptyShelfHasItsText)
{
    m_list.selectAllBox()->setChecked(true);
    QStringList paths, ids;
    bool anyPdf = false;
    m_list.checkedBooks(paths, ids, anyPdf);
    EXPECT_EQ(paths, QStringList({"/i/a.pdf", "/b/7.ebk"}));
    // The two lists run in parallel. The PDF has no id and still takes a place, as an empty
    // string, so that ids[n] belongs to paths[n].
    EXPECT_EQ(ids, QStringList({"", "7"}));
    EXPECT_TRUE(anyPdf);
    m_list.selectAllBox()->setChecked(false);
    // Emptied by hand, so the check below holds whether checkedBooks() appends or replaces.
    paths.clear();
    m_list.checkedBooks(paths, ids, anyPdf);
    EXPECT_TRUE(paths.isEmpty());

    // The flag true means that the text is a book id; with false it is a path.
    m_list.removeBook("7", true);
    EXPECT_EQ(m_list.rowOf("7", true), -1);
    m_list.updateCount();
    // The count is matched between the angle brackets of the markup around it, so that a 1 inside
    // a larger number does not pass.
    EXPECT_TRUE(m_list.countText().contains(">1<"));
    m_list.clearItems();
    m_list.setEmptyText(QStringLiteral("暂无图书，赶快去添加图书吧"));
    EXPECT_EQ(m_list.bookView()->emptyText(), QStringLiteral("暂无图书，赶快去添加图书吧"));
    m_list.show();
    QApplication::processEvents();
    // Grey pixels where the text goes: a quarter down, right of the first entry.
    const auto greyPixels = [this] {
        const QImage shown = m_list.bookView()->viewport()->grab().toImage();
        int grey = 0;
        // A band of 30 pixel rows: for a height of 600 it runs from 125 to 154. Starting at x 300
        // keeps the first entry out, which would otherwise add dark pixels in the second check.
        for (int y = shown.height() / 4 - 25; y < shown.height() / 4 + 5; ++y)
            for (int x = 300; x < shown.width(); ++x)
                grey += shown.pixelColor(x, y).red() < 0xd0 ? 1 : 0;
        return grey;
    };
    EXPECT_GT(greyPixels(), 50);
    // With a book the text goes.
    ShelfBook book;
    book.filePath = "/b/1.ebk";
    m_list.appendBook(book);
    // Set once more after the book is added, so that a missing text is due to the book and not to
    // an empty string.
    m_list.setEmptyText(QStringLiteral("暂无图书，赶快去添加图书吧"));
    m_list.bookView()->setListView(false);
    QApplication::processEvents();
    EXPECT_EQ(greyPixels(), 0);
}

// Pixels of the row that stand out from the row's own background: its text.
int textPixels(const QImage &image, const QRect &row)
{
    // The first pass counts each colour, and the most frequent one is taken as the background.
    // This works for any theme colour as long as text covers less of the row than its background.
    // The rectangle must lie inside the image, because pixel() may not be called outside it.
    QHash<QRgb, int> counts;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    int text = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
        {
            const QRgb pixel = image.pixel(x, y);
            // Compares brightness and not hue. On a white background, grey 255, a pixel counts
            // from 194 downwards. Text in the background's own colour gives 0, which is the case
            // the caller wants to catch.
            text += std::abs(qGray(pixel) - qGray(background)) > 60 ? 1 : 0;
        }
    return text;
}

// A highlighted entry can end up with text and background of nearly the same colour. Each entry is
// therefore put under the mouse in turn, and its painted text must still contrast.
TEST_F(ShelfListTest, TheSortEntryUnderTheMouseStaysReadable)
{
    m_list.show();
    QComboBox *sort = m_list.sortBox();
    sort->showPopup();
    QApplication::processEvents();
    QAbstractItemView *entries = sort->view();
    ASSERT_TRUE(entries->isVisible());
    for (int row = 0; row < sort->count(); ++row)
    {
        // The mouse over the entry: it hovers there and the open list makes the entry its current one.
        const QRect place = entries->visualRect(entries->model()->index(row, 0));
        // The hover event is sent directly, so that the entry is hovered even where moving the
        // pointer has no effect, as on a platform without a real mouse.
        QHoverEvent hover(QEvent::HoverMove, place.center(), QPoint(-1, -1));
        QApplication::sendEvent(entries->viewport(), &hover);
        QTest::mouseMove(entries->viewport(), place.center());
        entries->setCurrentIndex(entries->model()->index(row, 0));
        QApplication::processEvents();
        const QImage shown = entries->viewport()->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        // visualRect() is in widget coordinates and the grab in device pixels. At a ratio of 2 a
        // row at y 30 with height 25 lies at y 60 with height 50 in the image. The intersection
        // below then cuts off what reaches beyond it.
        const QRect scaled(place.topLeft() * ratio, place.size() * ratio);
        EXPECT_GT(textPixels(shown, scaled.intersected(shown.rect())), 20) << row;
        if (row == 1)
        {
            EXPECT_FALSE(readertest::saveScreenshot(*entries->window(), "shelf-sort-list").isEmpty());
        }
    }
    sort->hidePopup();
}

// Fills the list, switches the view and fills it again, the sequence after which the scroll
// position could be left somewhere in the middle.
TEST_F(ShelfListTest, TheListViewOpensAtItsTop)
{
    QVector<ShelfBook> many;
    for (int index = 0; index < 40; ++index)
    {
        ShelfBook book;
        book.filePath = QStringLiteral("/b/%1.ebk").arg(index);
        book.bookId = QString::number(index);
        book.name = QStringLiteral("书 %1").arg(index);
        book.download = "0";
        many.append(book);
    }
    m_list.setBooks(many);
    m_list.show();
    QApplication::processEvents();
    listView();
    m_list.setBooks(many);
    QApplication::processEvents();
    QScrollBar *bar = m_list.bookView()->verticalScrollBar();
    // The list must be long enough to scroll; otherwise a position of 0 would prove nothing.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(m_list, "shelf-list-view-top").isEmpty());
}

} // namespace
