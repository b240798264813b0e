/*
 * Runs the shelf's model, view and delegate together on real widgets that are shown, painted and
 * clicked. The fixture makes numbered books, a test puts them in a ShelfBookModel, and a
 * ShelfBookView displays them. The delegate's rectangles tell the tests where to click and where a
 * cover lies; results are read from signals, the model's roles, pixels and counted paint() calls.
 * Layout and painting need the event loop, so it is run after show() and after a change of mode,
 * before anything is measured. Covers arrive later than the entries, so tests that need them wait
 * first.
 */
#include "reader/view/ShelfBookView.h"
#include "reader/view/CoverLoader.h"
#include "reader/view/MyCover.h"
#include "reader/view/ShelfBookDelegate.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfCoverPictures.h"
#include "tests/reader/support/NumberedCover.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Counts the entries it paints.
class CountingDelegate : public ShelfBookDelegate
{
public:
    using ShelfBookDelegate::ShelfBookDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++painted;
        ShelfBookDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const. It grows with every paint, so a test that measures one
    // repaint sets it to zero just before.
    mutable int painted = 0;
};

// Compares channel by channel and ignores alpha. The limit is exclusive: red 100 matches 123 but
// not 124. The slack absorbs small rendering differences, so two colours this close cannot be told
// apart by the tests.
bool Near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Whether the cover rectangle of the view's entry shows the picture: compared at a few points below
// the corner a finished book's badge takes.
::testing::AssertionResult CoverShows(ShelfBookView &view, int row, const QImage &picture)
{
    // The rectangle is worked out from where the entry lies now, so the view must have been laid
    // out before this is called.
    const QRect cover = view.delegate()->coverRect(view.visualRect(view.bookModel()->index(row)));
    const QImage shown = view.viewport()->grab(cover).toImage();
    // Both images are read at the same coordinates below, so the sizes have to be equal first.
    // grab() yields device pixels, which are the widget's own pixels at a ratio of 1.
    if (shown.size() != picture.size())
        return ::testing::AssertionFailure() << "cover rectangle " << shown.width() << "x" << shown.height();
    // For a picture of 100x140 the points are (5,30), (50,70), (94,134) and (25,20): left edge,
    // middle, bottom right corner and upper left.
    for (const QPoint at : {QPoint(5, 30), QPoint(picture.width() / 2, picture.height() / 2),
                            QPoint(picture.width() - 6, picture.height() - 6), QPoint(picture.width() / 4, 20)})
        if (!Near(shown.pixelColor(at), picture.pixelColor(at)))
            return ::testing::AssertionFailure()
                   << "at " << at.x() << "," << at.y() << " " << shown.pixelColor(at).name().toStdString()
                   << " instead of " << picture.pixelColor(at).name().toStdString();
    return ::testing::AssertionSuccess();
}

class ShelfBookViewTest : public readertest::ReaderTest
{
protected:
    // A plain coloured cover with the book's number, as the shelf page's screenshots use.
    QString coverFile(int index) const { return readertest::numberedCoverFile(dataRoot() + "/content", index); }
    // Everything follows from the index, so a test can predict each value. Index 4 gives id 104,
    // path /b/104.ebk, download "1" because 4 % 3 is 1, and progress 68. Indexes divisible by 3
    // are not downloaded, and index 1 alone is complete. Titles repeat after six books, while ids
    // and paths stay unique.
    ShelfBook book(int index, bool withCover = false) const
    {
        static const QStringList titles{QStringLiteral("三体"),
                                        QStringLiteral("活着"),
                                        QStringLiteral("平凡的世界"),
                                        QStringLiteral("围城"),
                                        QStringLiteral("红楼梦（脂评汇校本）上下册"),
                                        "Moby Dick"};
        ShelfBook made;
        made.bookId = QString::number(100 + index);
        made.name = titles[index % titles.size()];
        made.author = index % 2 ? QStringLiteral("余华") : QStringLiteral("Melville");
        made.publisher = QStringLiteral("人民文学出版社");
        made.filePath = "/b/" + made.bookId + ".ebk";
        made.qvbfFlag = "false";
        made.fileType = "0";
        made.readEnable = "true";
        made.download = index % 3 ? "1" : "0";
        made.readProgress = QString::number(index * 17 % 101);
        made.complete = index == 1 ? "true" : "false";
        if (withCover)
            made.cover = coverFile(index);
        return made;
    }
    QVector<ShelfBook> books(int count, bool withCovers = false) const
    {
        QVector<ShelfBook> made;
        for (int index = 0; index < count; ++index)
            made.append(book(index, withCovers));
        return made;
    }
};

// Rows are named by number, so inserting or removing a row must shift the check marks and the
// download row along with their books. The steps build on each other, and the row numbers in later
// lines depend on the earlier changes.
TEST_F(ShelfBookViewTest, ModelFindsRowsKeepsChecksAndFollowsTheDownloadRow)
{
    ShelfBookModel model;
    model.setBooks(books(4));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.rowOfPath("/b/102.ebk"), 2);
    EXPECT_EQ(model.rowOfBookId("103"), 3);
    EXPECT_EQ(model.rowOfBookId(""), -1);
    EXPECT_EQ(model.bookAt(9).filePath, "");
    EXPECT_EQ(model.index(1).data(ShelfBookModel::PathRole).toString(), "/b/101.ebk");

    model.setChecked(1, true);
    model.setChecked(3, true);
    QStringList paths, ids;
    // Starts as true so that the false expected below must have been written by checkedBooks().
    bool anyPdf = true;
    model.checkedBooks(paths, ids, anyPdf);
    EXPECT_EQ(paths, QStringList({"/b/101.ebk", "/b/103.ebk"}));
    EXPECT_EQ(ids, QStringList({"101", "103"}));
    EXPECT_FALSE(anyPdf);

    // The download is on row 2, book 102. Prepending a book makes that row 3, and the check on row
    // 1 moves to row 2. Removing row 0 brings the download back to 2, and removing row 2 takes the
    // downloading book itself, which leaves -1.
    model.setDownloadRow(2);
    model.setDownloadPercent(30);
    model.prependBook(book(5));
    EXPECT_EQ(model.downloadRow(), 3);
    EXPECT_EQ(model.index(3).data(ShelfBookModel::DownloadPercentRole).toInt(), 30);
    EXPECT_TRUE(model.index(2).data(ShelfBookModel::CheckRole).toBool());
    model.removeRow(0);
    EXPECT_EQ(model.downloadRow(), 2);
    model.removeRow(2);
    EXPECT_EQ(model.downloadRow(), -1);

    ShelfBook changed = model.bookAt(0);
    changed.name = "new";
    EXPECT_TRUE(model.updateBook(changed));
    EXPECT_EQ(model.bookAt(0).name, "new");
    // The id is still 100 and only the path differs, so the refusal shows that updateBook() finds
    // its row by path.
    changed.filePath = "/elsewhere";
    EXPECT_FALSE(model.updateBook(changed));
}

// Guards the cost of a large shelf: a repaint has to depend on the size of the window and not on
// the 5000 books in the model. Both modes are tried because they arrange the entries differently.
TEST_F(ShelfBookViewTest, AShelfOfThousandsPaintsOnlyTheEntriesInSight)
{
    for (const bool listView : {false, true})
    {
        ShelfBookModel model;
        model.setBooks(books(5000));
        ShelfBookView view;
        // The view's own picture store is shared with the replacement delegate. The view is its
        // parent and deletes it, as setItemDelegate() does not take ownership.
        auto *counting = new CountingDelegate(view.pictures(), &view);
        view.setItemDelegate(counting);
        view.setBookModel(&model);
        view.setListView(listView);
        // The mode is set on the view and on the replacement delegate alike, so that arrangement
        // and painting agree.
        counting->setListView(listView);
        view.resize(1000, 700);
        view.show();
        QApplication::processEvents();
        // The paints caused by show() are over by now. Only the synchronous repaint() that follows
        // is counted.
        counting->painted = 0;
        view.viewport()->repaint();
        // A screen holds 5 by 4 covers or 5 rows; partly visible ones are painted too.
        EXPECT_GT(counting->painted, 0) << listView;
        EXPECT_LE(counting->painted, 30) << listView;
    }
}

// One click has three possible targets in a row: the check box changes the model's check, the
// button reports a press with true, and the rest of the entry, here its cover, reports a press
// with false.
TEST_F(ShelfBookViewTest, ClicksCheckTheEntryOrPressItsButton)
{
    ShelfBookModel model;
    model.setBooks(books(3));
    ShelfBookView view;
    view.setBookModel(&model);
    view.setListView(true);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    QSignalSpy checked(view.delegate(), &ShelfBookDelegate::signal_checkChanged);
    QSignalSpy pressed(view.delegate(), &ShelfBookDelegate::signal_pressed);
    const QRect row = view.visualRect(model.index(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.delegate()->checkRect(row).center());
    ASSERT_EQ(checked.count(), 1);
    EXPECT_TRUE(model.index(1).data(ShelfBookModel::CheckRole).toBool());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.delegate()->actionRect(row).center());
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(pressed[0][1].toBool());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.delegate()->coverRect(row).center());
    ASSERT_EQ(pressed.count(), 2);
    EXPECT_FALSE(pressed[1][1].toBool());
}

// Four entries have no usable picture, each for another reason, and the fifth has a file that
// loads. The fallback must show before and after the loads are settled, and a cover that arrives
// must cost one paint and not a repaint of the whole view.
TEST_F(ShelfBookViewTest, AnEntryWithoutItsPictureShowsTheFallbackCoverAndThePictureRepaintsOnlyItsEntry)
{
    // An address that takes the connection and never answers keeps its fetch pending.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening for a moment yields a free port number. Once the server is closed, a connection to
    // that port is refused.
    const quint16 refusing = closed.serverPort();
    closed.close();

    QVector<ShelfBook> shown = books(5);
    shown[1].cover = QStringLiteral("http://127.0.0.1:%1/covers/101.jpg").arg(silent.serverPort());
    shown[2].cover = QStringLiteral("http://127.0.0.1:%1/covers/102.jpg").arg(refusing);
    shown[3].cover = dataRoot() + "/content/absent.png";
    const QString arriving = coverFile(4);
    shown[4].cover = arriving;
    // The size has to equal the delegate's cover rectangle, since CoverShows() rejects a grab of
    // another size.
    const QImage fallback = CMyCover::placeholder(QSize(100, 140), true).toImage();
    ASSERT_FALSE(fallback.isNull());
    // The fallback picture is no plain white square.
    ASSERT_FALSE(Near(fallback.pixelColor(5, 30), Qt::white));
    ASSERT_FALSE(Near(fallback.pixelColor(50, 70), Qt::white));

    for (const bool listView : {false, true})
    {
        SCOPED_TRACE(listView ? "list view" : "cover view");
        ShelfBookModel model;
        model.setBooks(shown);
        ShelfBookView view;
        auto *counting = new CountingDelegate(view.pictures(), &view);
        view.setItemDelegate(counting);
        view.setBookModel(&model);
        view.setListView(listView);
        counting->setListView(listView);
        view.resize(1000, 1000);
        // Created before show(), so that a cover which is ready during the first paint is recorded
        // too.
        QSignalSpy ready(view.pictures(), &ShelfCoverPictures::signal_coverReady);
        view.show();
        QApplication::processEvents();
        // Before anything arrived: no cover, a pending fetch, a refused one, a file that is not there.
        for (const int row : {0, 1, 2, 3})
            EXPECT_TRUE(CoverShows(view, row, fallback)) << "row " << row;

        const auto arrived = [&](const QString &cover) {
            return std::any_of(ready.begin(), ready.end(),
                               [&](const QList<QVariant> &call) { return call.value(0).toString() == cover; });
        };
        // wait() returns at any one signal, so both covers are looked up again after each. The
        // refused address is awaited as well: a failed fetch also ends in signal_coverReady, and
        // the fallback is checked again after that.
        while (!(arrived(arriving) && arrived(shown[2].cover)))
            ASSERT_TRUE(ready.wait(5000));
        QApplication::processEvents();
        EXPECT_TRUE(CoverShows(view, 4, QImage(arriving)));
        for (const int row : {0, 1, 2, 3})
            EXPECT_TRUE(CoverShows(view, row, fallback)) << "row " << row;

        // An arriving cover repaints the entry that shows it, no other.
        counting->painted = 0;
        // Emitted by hand for a picture that is already there, so the single paint comes from the
        // signal and not from a load.
        emit view.pictures()->signal_coverReady(arriving);
        QApplication::processEvents();
        EXPECT_EQ(counting->painted, 1);
    }
    // The pending fetches fail once their connections go and the address no longer answers.
    silent.close();
    // Sockets from nextPendingConnection() are children of the server but may be deleted earlier.
    // The list is cleared because its pointers are dead afterwards.
    qDeleteAll(held);
    held.clear();
    // The loader is reached through instance() and not through a view, so its pending fetches must
    // end here and not run on into the next test.
    EXPECT_TRUE(CoverLoader::instance().waitUntilIdle());
}

// Produces one picture per mode for a person to look at. The test itself checks that the covers
// settle and that the files are written.
TEST_F(ShelfBookViewTest, ScreenshotsOfCoverAndListView)
{
    ShelfBookModel model;
    QVector<ShelfBook> shown = books(6, true);
    // Reversed, the books run from 105 down to 100. The coverless one goes in at row 1, which
    // makes seven rows and puts book 100 on row 6, the one that gets checked.
    std::reverse(shown.begin(), shown.end());
    ShelfBook bare = book(6);
    bare.name = QStringLiteral("没有封面的书");
    shown.insert(1, bare);
    model.setBooks(shown);
    model.setChecked(6, true);
    ShelfBookView view;
    view.setBookModel(&model);
    view.resize(1000, 600);
    view.show();
    QApplication::processEvents();
    // The entries are painted once before the wait and the screenshot is taken after it, so that
    // it shows the covers and not the fallback.
    view.viewport()->repaint();
    ASSERT_TRUE(view.pictures()->waitUntilIdle());
    EXPECT_FALSE(readertest::saveScreenshot(view, "shelf-model-cover-view").isEmpty());
    view.setListView(true);
    QApplication::processEvents();
    view.viewport()->repaint();
    ASSERT_TRUE(view.pictures()->waitUntilIdle());
    EXPECT_FALSE(readertest::saveScreenshot(view, "shelf-model-list-view").isEmpty());
}

} // namespace

// One wheel notch moves either view by a part of a row: neither a few pixels nor several books.
TEST_F(ShelfBookViewTest, AWheelNotchScrollsAPartOfARow)
{
    ShelfBookModel model;
    model.setBooks(books(120));
    ShelfBookView view;
    view.setBookModel(&model);
    view.resize(900, 600);
    view.show();
    for (const bool list : {false, true})
    {
        view.setListView(list);
        QApplication::processEvents();
        const int row = list ? ShelfBookDelegate::kRowHeight : ShelfBookDelegate::kTileHeight;
        QScrollBar *bar = view.verticalScrollBar();
        // Leaves enough way to scroll, so that the end of the range cannot cut the notch short and
        // make a too large step look right.
        ASSERT_GT(bar->maximum(), 2 * row);
        bar->setValue(0);
        const QPoint centre = view.viewport()->rect().center();
        // An angle delta of 120 is one notch of a common wheel, and the negative sign scrolls
        // down. The pixel delta is empty, so the view has just the angle to go by. As the bar
        // starts at 0, its value afterwards is the distance moved.
        QWheelEvent notch(centre, view.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &notch);
        EXPECT_GE(bar->value(), row / 4) << (list ? "list" : "covers");
        EXPECT_LE(bar->value(), row) << (list ? "list" : "covers");
    }
}
