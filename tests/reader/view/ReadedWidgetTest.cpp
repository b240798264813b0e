/*
 * Drives the reading history page the way its owner and a user would: records and a total go in,
 * and button states, row texts, paging requests and deletion requests come out. The page does not
 * fetch records itself; it emits signal_getReaded with the wanted page, and the tests play the
 * answering side through setTotal, setCurrentPage and appendRecord. The fixture's shelf decides
 * which action a row offers. Tests that look at pixels or click need the list laid out first, so
 * they go through page() and take row geometry from the list's delegate.
 */
#include "reader/view/ReadedWidget.h"
#include "reader/data/DefaultShelf.h"
#include "reader/view/HistoryDelegate.h"
#include "reader/view/ShelfCoverPictures.h"
#include "reader/view/MyListWidget.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

class ReadedWidgetTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // Only b1 is on the shelf of user u1, which is why its row offers 阅读 while other rows
        // offer 加入书架 or nothing.
        m_shelf.addBook(makeAttributeMap({{"bookid", "b1"}, {"userid", "u1"}}), "b1");
    }
    // A page whose list is 520 pixels high: five rows.
    std::unique_ptr<CReadedWidget> page()
    {
        auto made = std::make_unique<CReadedWidget>(m_shelf, "u1");
        made->resize(1100, 800);
        made->show();
        made->listWidget()->setFixedHeight(520);
        // Pending layout events are handled here, so that rows are measured against the final list
        // height.
        QApplication::processEvents();
        return made;
    }
    // The number drives the variations: odd numbers get a date without a year, 3 and above are off
    // the platform, and only 3 is bought. Rows are looked up by dataid ("b3"), while deletion
    // reports id ("3").
    static QVariantMap record(int number, const QString &bookId = QString())
    {
        return {{"dataid", bookId.isEmpty() ? QStringLiteral("b%1").arg(number) : bookId},
                {"id", QString::number(number)},
                {"title", QStringLiteral("第%1本：长长的中文书名用来看看是否会被截断显示").arg(number)},
                {"author", QStringLiteral("作者%1").arg(number)},
                {"publisher", QStringLiteral("人民文学出版社")},
                {"pubdate", "2015.06"},
                {"filesize", "2.50MB"},
                {"time", number % 2 ? QStringLiteral("03月05日") : QStringLiteral("2020年03月05日")},
                {"ifbuy", number == 3},
                {"dropoff", number >= 3}};
    }
    DefaultShelf m_shelf;
};

TEST_F(ReadedWidgetTest, RowsPerPageAndRowStates)
{
    auto history = page();
    EXPECT_EQ(history->rowsPerPage(), 5);
    history->setTotal(12);
    // Twelve records at five a page are rounded up to three pages: 5, 5 and 2.
    EXPECT_EQ(history->pageCount(), 3);
    EXPECT_EQ(history->pageCountText(), QStringLiteral("共 3 页"));
    for (int number = 1; number <= 4; ++number)
        history->appendRecord(record(number));
    EXPECT_EQ(history->rowActionText("b1"), QStringLiteral("阅读"));
    EXPECT_EQ(history->rowActionText("b2"), QStringLiteral("加入书架"));
    EXPECT_EQ(history->rowActionText("b3"), QStringLiteral("加入书架")); // off the platform but owned
    EXPECT_EQ(history->rowActionText("b4"), QString());                  // off the platform: "已下架"
    EXPECT_TRUE(history->setRowActionText("b2", QStringLiteral("阅读")));
    // An id that no row carries is reported by false.
    EXPECT_FALSE(history->setRowActionText("nope", QStringLiteral("阅读")));
    int index = -1;
    EXPECT_TRUE(history->findRowOnFirstPage("b2", index));
    // The row is counted from zero, so b2, appended second, is at 1.
    EXPECT_EQ(index, 1);
}

TEST_F(ReadedWidgetTest, EmptyAndSinglePageHistories)
{
    auto history = page();
    QSignalSpy wanted(history.get(), &CReadedWidget::signal_getReaded);
    history->setTotal(0);
    history->setEmptyText(QStringLiteral("您还未读过书，赶快去阅读吧"));
    EXPECT_FALSE(history->pageInput()->isEnabled());
    EXPECT_TRUE(history->pageInput()->text().isEmpty());
    EXPECT_FALSE(history->gotoButton()->isEnabled());
    EXPECT_FALSE(history->nextButton()->isEnabled());
    // With a total of zero, a turn in either direction must not ask for a page.
    history->on_wheelPage_slot(true);
    history->on_wheelPage_slot(false);
    EXPECT_EQ(wanted.count(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(*history, "history-empty").isEmpty());

    // Three records fit into five rows, so there is a single page: its number is shown, but there
    // is nowhere to go and the field stays disabled.
    history->setTotal(3);
    EXPECT_FALSE(history->pageInput()->isEnabled());
    EXPECT_EQ(history->pageInput()->text(), "1");
    EXPECT_FALSE(history->nextButton()->isEnabled());
}

TEST_F(ReadedWidgetTest, PagingAndGoto)
{
    auto history = page();
    QSignalSpy wanted(history.get(), &CReadedWidget::signal_getReaded);
    history->on_wheelPage_slot(true); // before the first answer nothing stops it
    EXPECT_EQ(wanted.count(), 1);
    history->setCurrentPage(1);
    history->setTotal(12);
    history->pageInput()->setText("99");
    history->on_goto_slot();
    // A page beyond the end is pulled back to the last one: 99 becomes 3, and that is also the
    // page requested.
    EXPECT_EQ(history->pageInput()->text(), "3");
    EXPECT_EQ(wanted.last()[0].toInt(), 3);
    history->pageInput()->setText("abc");
    history->on_goto_slot();
    // Text that is not a number leads to page 1.
    EXPECT_EQ(history->pageInput()->text(), "1");
}

TEST_F(ReadedWidgetTest, ContainsAllRefusesUnseenRecordsAndResetsToPageOne)
{
    auto history = page();
    history->setTotal(12);
    history->setCurrentPage(2);
    // While the list has no rows, the records are accepted.
    EXPECT_TRUE(history->containsAll({record(1)}));
    history->appendRecord(record(1));
    EXPECT_TRUE(history->containsAll({record(1)}));
    // Record 9 has no row, so one unseen record is enough for false, and the current page drops
    // from 2 to 1.
    EXPECT_FALSE(history->containsAll({record(1), record(9)}));
    EXPECT_EQ(history->currentPage(), 1);
}

TEST_F(ReadedWidgetTest, DeletingAFullLastPageStepsBack)
{
    auto history = page();
    QSignalSpy deleted(history.get(), &CReadedWidget::signal_deleteBatch);
    // With no row checked, the user gets a message and no deletion is requested.
    history->on_deleteItem_slot();
    EXPECT_EQ(prompter().texts().value(0), QStringLiteral("请选择要删除的书籍"));
    // Page 3 of 12 records holds only the last two, 11 and 12. Deleting both leaves ten, which
    // fill two pages, so the current page must become 2.
    history->setCurrentPage(3);
    history->setTotal(12);
    history->appendRecord(record(11));
    history->appendRecord(record(12));
    history->selectAllBox()->setChecked(true);
    history->on_deleteItem_slot();
    ASSERT_EQ(deleted.count(), 1);
    // The signal carries the record ids, not the book ids b11 and b12.
    EXPECT_EQ(deleted[0][0].toStringList(), QStringList({"11", "12"}));
    EXPECT_EQ(history->currentPage(), 2);
    EXPECT_FALSE(history->selectAllBox()->isChecked());

    history->clearList();
    history->setCurrentPage(1);
    history->setTotal(1);
    history->appendRecord(record(1));
    history->setRowChecked("b1", true);
    history->on_deleteItem_slot();
    // Deleting the only record empties page 1 as well, but the page number must not fall below 1.
    EXPECT_EQ(history->currentPage(), 1);
    EXPECT_FALSE(history->previousButton()->isEnabled());
    EXPECT_FALSE(history->nextButton()->isEnabled());
}

TEST_F(ReadedWidgetTest, Screenshot)
{
    auto history = page();
    history->setTotal(12);
    // Plain coloured covers, so the picture shows where the rows put them.
    for (int number = 1; number <= 5; ++number)
    {
        QImage cover(100, 140, QImage::Format_RGB32);
        // The hues run from 60 to 300 in steps of 60, so the five covers differ clearly and stay
        // below the limit of 360.
        cover.fill(QColor::fromHsv(number * 60, 90, 200));
        const QString file = QString::fromStdString(WorkPath(QStringLiteral("cover%1.png").arg(number).toStdString()));
        ASSERT_TRUE(cover.save(file));
        QVariantMap row = record(number);
        row.insert("cover", file);
        history->appendRecord(row);
    }
    QApplication::processEvents();
    // The first painting asks for the covers; the picture shows them once they are read.
    history->repaint();
    ASSERT_TRUE(history->coverPictures()->waitUntilIdle());
    EXPECT_FALSE(readertest::saveScreenshot(*history, "history-page").isEmpty());
}

TEST_F(ReadedWidgetTest, ARowWithoutACoverShowsTheFallbackPicture)
{
    auto history = page();
    history->setTotal(2);
    // The two rows lack a cover in different ways: the first names a file that does not exist, the
    // second has no cover entry at all.
    QVariantMap missing = record(1);
    missing.insert("cover", QString::fromStdString(WorkPath("no-such-cover.png")));
    history->appendRecord(missing);
    history->appendRecord(record(2));
    history->repaint();
    ASSERT_TRUE(history->coverPictures()->waitUntilIdle());
    QListWidget *list = history->listWidget();
    // Painted again after the loader is idle, so the grabbed picture reflects the outcome of the
    // failed read.
    list->viewport()->repaint();
    const QImage shown = list->viewport()->grab().toImage();
    const auto *delegate = static_cast<HistoryDelegate *>(list->itemDelegate());
    for (int row = 0; row < 2; ++row)
    {
        const QRect cover = delegate->coverRect(list->visualItemRect(list->item(row)));
        // The row's background is sampled three pixels left of the cover, at half its height, and
        // serves as the colour for "nothing painted".
        const QRgb background = shown.pixel(cover.left() - 3, cover.center().y());
        int painted = 0;
        // The bounds are inclusive because QRect::right() and bottom() name the last pixel inside.
        // More than half of the area must differ from the background: a 60 by 80 cover would need
        // over 2400 pixels.
        for (int y = cover.top(); y <= cover.bottom(); ++y)
            for (int x = cover.left(); x <= cover.right(); ++x)
                painted += shown.pixel(x, y) != background;
        EXPECT_GT(painted, cover.width() * cover.height() / 2) << "row " << row;
    }
}

TEST_F(ReadedWidgetTest, ClicksSelectARowOrAskForItsBook)
{
    auto history = page();
    history->setTotal(4);
    for (int number = 1; number <= 4; ++number)
        history->appendRecord(record(number));
    QApplication::processEvents();
    QSignalSpy clicked(history.get(), &CReadedWidget::signal_click);
    QListWidget *list = history->listWidget();
    auto *delegate = static_cast<HistoryDelegate *>(list->itemDelegate());
    const QRect second = list->visualItemRect(list->item(1));
    // The delegate paints the check box and the button instead of using child widgets, so clicks
    // go to the viewport at the rectangles it reports.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->checkRect(second).center());
    EXPECT_TRUE(history->isRowChecked("b2"));
    EXPECT_FALSE(history->isRowChecked("b1"));
    QTest::mouseMove(list->viewport(), delegate->actionRect(second).center());
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->actionRect(second).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toString(), "b2");
    EXPECT_EQ(clicked[0][1].toInt(), 0);
    // A book off the platform has no button to press.
    const QRect fourth = list->visualItemRect(list->item(3));
    // The same rectangle is clicked in row b4, whose action text is empty; the count staying at 1
    // shows that no signal was sent.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, delegate->actionRect(fourth).center());
    EXPECT_EQ(clicked.count(), 1);
    history->selectAllBox()->setChecked(true);
    // Select all also reaches b4, although that row offers no action.
    EXPECT_TRUE(history->isRowChecked("b1") && history->isRowChecked("b4"));
}

} // namespace
