#include "reader/view/ShelfBookDelegate.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "reader/view/ShelfCoverPictures.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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
    mutable int painted = 0;
};

class ShelfBookViewTest : public readertest::ReaderTest
{
protected:
    // A plain coloured cover with the book's number, as the shelf page's screenshots use.
    QString coverFile(int index) const
    {
        const QString path = dataRoot() + QStringLiteral("/content/%1.png").arg(index);
        QDir().mkpath(dataRoot() + "/content");
        QImage image(100, 140, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((index * 53) % 360, 90, 200));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QString(), 28));
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
        painter.end();
        image.save(path);
        return path;
    }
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
    bool anyPdf = true;
    model.checkedBooks(paths, ids, anyPdf);
    EXPECT_EQ(paths, QStringList({"/b/101.ebk", "/b/103.ebk"}));
    EXPECT_EQ(ids, QStringList({"101", "103"}));
    EXPECT_FALSE(anyPdf);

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
    changed.filePath = "/elsewhere";
    EXPECT_FALSE(model.updateBook(changed));
}

TEST_F(ShelfBookViewTest, AShelfOfThousandsPaintsOnlyTheEntriesInSight)
{
    for (const bool listView : {false, true})
    {
        ShelfBookModel model;
        model.setBooks(books(5000));
        ShelfBookView view;
        auto *counting = new CountingDelegate(view.pictures(), &view);
        view.setItemDelegate(counting);
        view.setBookModel(&model);
        view.setListView(listView);
        counting->setListView(listView);
        view.resize(1000, 700);
        view.show();
        QApplication::processEvents();
        counting->painted = 0;
        view.viewport()->repaint();
        // A screen holds 5 by 4 covers or 5 rows; partly visible ones are painted too.
        EXPECT_GT(counting->painted, 0) << listView;
        EXPECT_LE(counting->painted, 30) << listView;
    }
}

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

TEST_F(ShelfBookViewTest, ScreenshotsOfCoverAndListView)
{
    ShelfBookModel model;
    QVector<ShelfBook> shown = books(6, true);
    std::reverse(shown.begin(), shown.end());
    model.setBooks(shown);
    model.setChecked(5, true);
    ShelfBookView view;
    view.setBookModel(&model);
    view.resize(1000, 600);
    view.show();
    QApplication::processEvents();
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
