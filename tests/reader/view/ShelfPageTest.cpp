/*
 * Tests ShelfPage between a real shelf file and a real ShelfList. Tests add records to m_shelf,
 * build a page on top of both and call show(), after which the list's rows tell what the page made
 * of the records. Downloads are simulated by calling the page's progress methods, and deletions
 * are observed as signals of the list. The shelf, the list and their selection live through a
 * whole test, so hiding or clearing the rows between two calls of show() is part of what is
 * tested. Some tests load the saved file into a second DefaultShelf to see what was really
 * written.
 */
#include "reader/shell/ShelfPage.h"
#include "reader/data/DefaultShelf.h"
#include "reader/view/ShelfBookDelegate.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfBookView.h"
#include "reader/view/ShelfCoverPictures.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/support/NumberedCover.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using Attributes = QList<QPair<QString, QString>>;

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
    // Mutable because paint() is const. The class sits in an unnamed namespace, so another test
    // file can have a class of the same name without a clash.
    mutable int painted = 0;
};

class ShelfPageTest : public readertest::ReaderTest
{
protected:
    // Only the file name is given to the shelf here, without a load(). The tests add their records
    // themselves, and the list is ready before any page is built on it.
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_shelf.setFileName(DataFolder::current().bookShelfFile());
        m_list.initUi(0, nullptr);
        m_list.resize(1000, 700);
    }
    // Adds one record to the shelf in memory; callers save() once they have added all of theirs.
    // The defaults describe a readable, unclassified book of user u1, so a test names just the
    // attributes it cares about.
    void add(const Attributes &attributes)
    {
        Attributes all{
            {"userid", "u1"}, {"local", "false"}, {"classify", QStringLiteral("未分类")}, {"readenable", "true"}};
        for (const auto &pair : attributes)
        {
            // An attribute given by the test replaces the default instead of standing beside it.
            // Passing userid u2 first removes the pair with u1 and then appends the new one, so
            // each name occurs once and the last value wins.
            all.erase(std::remove_if(all.begin(), all.end(), [&](const auto &p) { return p.first == pair.first; }),
                      all.end());
            all.append(pair);
        }
        const QDomNamedNodeMap book = makeAttributeMap(all);
        m_shelf.addBook(book, attributeValue(book, "bookid"));
    }
    // Six books with ids 100 to 105 whose times rise with the index, so sorting by time gives an
    // order that can be foreseen. Books 100 and 103 are not downloaded and book 101 is complete.
    // The shelf is saved at the end, so callers need no save() of their own.
    void addTitles()
    {
        const QStringList titles{QStringLiteral("三体"),
                                 QStringLiteral("活着"),
                                 QStringLiteral("平凡的世界"),
                                 QStringLiteral("围城"),
                                 QStringLiteral("红楼梦（脂评汇校本）上下册"),
                                 "Moby Dick"};
        for (int index = 0; index < titles.size(); ++index)
        {
            const QString id = QString::number(100 + index);
            add({{"bookid", id},
                 {"booknameori", titles[index]},
                 {"author", index % 2 ? QStringLiteral("余华") : "Melville"},
                 {"publisher", QStringLiteral("人民文学出版社")},
                 {"filepath", "/b/" + id + ".ebk"},
                 {"download", index % 3 ? "1" : "0"},
                 {"filesize", "2.50MB"},
                 {"readprogress", QString::number(index * 17)},
                 {"complete", index == 1 ? "true" : "false"},
                 {"bookcover", coverFile(index)},
                 {"addtime", QStringLiteral("2021-01-0%1 10:00:00").arg(index + 1)},
                 {"readtime", QStringLiteral("2021-02-0%1 10:00:00").arg(index + 1)}});
        }
        m_shelf.save();
    }
    // A plain coloured cover with the book's number, so the screenshots show where covers go.
    QString coverFile(int index) const { return readertest::numberedCoverFile(dataRoot() + "/content", index); }
    // Reloads without emptying the list first. A test that wants the old rows gone calls
    // hideAllItems(), which keeps the selection, or clearItems(), which drops it, before this. The
    // event loop runs so that layout and queued calls are done on return.
    void show(ShelfPage &page, const QString &category = QStringLiteral("全部分类"))
    {
        page.reload(category);
        QApplication::processEvents();
    }
    // Hidden rows stay in the model, so rows() can be larger than the number of paths returned
    // here.
    QStringList shownPaths() const
    {
        QStringList paths;
        for (int row = 0; row < rows(); ++row)
            if (!m_list.bookView()->isRowHidden(row))
                paths.append(pathAt(row));
        return paths;
    }
    int rows() const { return m_list.model()->rowCount(); }
    QString pathAt(int row) const { return m_list.model()->bookAt(row).filePath; }
    QString idAt(int row) const { return m_list.model()->bookAt(row).bookId; }
    // Looks the row up anew on each call, because reloads and refreshes move entries. The flag
    // false means a path here, whereas ShelfPage's refreshBook(), shownBook() and bookEntry() take
    // true for a path and false for an id.
    ShelfEntry entry(const QString &path) const { return m_list.entryAt(m_list.rowOf(path, false)); }
    void check(const QString &path) { m_list.model()->setChecked(m_list.rowOf(path, false), true); }

    // A page refers to both members. The tests create it as a local variable, so it is gone before
    // the fixture destroys them.
    DefaultShelf m_shelf;
    ShelfList m_list;
};

// User u1 sees the own book and the import without an owner, but neither the book nor the import
// of u2. The search then narrows this down: "moby" finds nothing and brings up a message, while
// "Moby" finds the book.
TEST_F(ShelfPageTest, FiltersByOwnerSelectionAndCaseSensitiveSearch)
{
    add({{"bookid", "1"}, {"booknameori", "Moby Dick"}, {"filepath", "/b/1.ebk"}});
    add({{"bookid", "2"}, {"booknameori", "Other"}, {"filepath", "/b/2.ebk"}, {"userid", "u2"}});
    add({{"booknameori", "import"}, {"filepath", "/i/a.pdf"}, {"local", "true"}, {"userid", ""}});
    add({{"booknameori", "import2"}, {"filepath", "/i/b.pdf"}, {"local", "true"}, {"userid", "u2"}});
    m_shelf.save();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    show(page);
    EXPECT_EQ(shownPaths(), QStringList({"/b/1.ebk", "/i/a.pdf"}));
    m_list.hideAllItems();
    page.setSearchText("moby");
    show(page);
    EXPECT_TRUE(shownPaths().isEmpty());
    EXPECT_EQ(prompter().texts().value(0), QStringLiteral("未找到书籍！"));
    m_list.hideAllItems();
    page.setSearchText("Moby");
    show(page);
    EXPECT_EQ(shownPaths(), QStringList({"/b/1.ebk"}));
}

// Derives the format and state of an entry from its record. With qvbfflag set, filetype 1 is shown
// as QVBF and 2 as EPUB; without it the book is an EBK, and the local import is a PDF. A book with
// readenable false gets state -2 although it is downloaded.
TEST_F(ShelfPageTest, TileKindsStatesAndInterruptedDownloads)
{
    add({{"bookid", "1"}, {"filepath", "/b/1"}, {"qvbfflag", "true"}, {"filetype", "1"}, {"download", "1"}});
    // An interrupted download that never got beyond 0. It is put back to not downloaded, whereas
    // book 3, stopped at 37, keeps its state -1 and its progress.
    add({{"bookid", "2"},
         {"filepath", "/b/2"},
         {"qvbfflag", "true"},
         {"filetype", "2"},
         {"download", "-1"},
         {"downprogress", "0"},
         {"part", "1,2"}});
    add({{"bookid", "3"}, {"filepath", "/b/3"}, {"download", "-1"}, {"downprogress", "37"}});
    add({{"bookid", "4"}, {"filepath", "/b/4"}, {"download", "1"}, {"readenable", "false"}});
    add({{"filepath", "/i/a.pdf"}, {"local", "true"}, {"download", "1"}});
    m_shelf.save();
    m_list.viewSwitch()->setChecked(true);
    m_list.on_switchListing_slot();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    show(page);
    EXPECT_EQ(entry("/b/1").format(), "QVBF");
    EXPECT_EQ(entry("/b/2").format(), "EPUB");
    EXPECT_EQ(entry("/b/3").format(), "EBK");
    EXPECT_EQ(entry("/i/a.pdf").format(), "PDF");
    EXPECT_EQ(entry("/b/2").state(), 0);
    EXPECT_EQ(entry("/b/3").state(), -1);
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 37);
    EXPECT_EQ(entry("/b/4").state(), -2);

    // A second shelf reads the file, so what it finds has been written and is not just held in
    // memory. The test does not save after show(), so the reload itself must have stored the reset
    // of book 2.
    DefaultShelf stored;
    stored.setFileName(DataFolder::current().bookShelfFile());
    ASSERT_EQ(stored.load(), 0);
    const QDomNamedNodeMap restarted = stored.findBook("userid", "u1", "bookid", "2");
    EXPECT_EQ(attributeValue(restarted, "download"), "0");
    EXPECT_EQ(attributeValue(restarted, "downprogress"), "");
    EXPECT_EQ(attributeValue(restarted, "part"), "");
    EXPECT_EQ(attributeValue(stored.findBook("userid", "u1", "bookid", "3"), "download"), "-1");
}

// Progress has to reach the row that shows the book now, not one remembered from before a rebuild.
// Rows are rebuilt over and over while reports come in, and the other book must never receive the
// value.
TEST_F(ShelfPageTest, DownloadProgressReachesTheTileOfTheMomentWhileTilesAreRebuilt)
{
    add({{"bookid", "3"}, {"filepath", "/b/3"}, {"download", "-1"}, {"downprogress", "10"}});
    add({{"bookid", "4"}, {"filepath", "/b/4"}, {"download", "1"}});
    m_shelf.save();
    m_list.viewSwitch()->setChecked(true);
    m_list.on_switchListing_slot();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    // Makes the page believe that book 3 is being downloaded, set before the first show() so that
    // the rows are built with this knowledge.
    page.download().downloading = true;
    page.download().downloadBookId = "3";
    page.download().downloadRequested = true;
    show(page);
    page.forwardProgress(42, QString());
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 42);

    // A download thread keeps reporting while the shelf throws its tiles away and builds new ones.
    std::atomic<bool> done{false};
    // Between this line and join() nothing may leave the function early, such as an ASSERT:
    // destroying a thread that is still joinable ends the program.
    std::thread reporter([&] {
        for (int step = 0; step < 400 && !done; ++step)
        {
            // Queued, so forwardProgress() runs in the page's own thread when that thread's event
            // loop gets to it. The widgets are not touched from here. The values go from 43 to 92
            // and start over.
            QMetaObject::invokeMethod(&page, "forwardProgress", Qt::QueuedConnection, Q_ARG(qreal, 43 + step % 50),
                                      Q_ARG(QString, QString()));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Each round empties the list and fills it again. The event loop inside show() delivers the
    // reports that have piled up, so they fall between rebuilds.
    for (int round = 0; round < 20; ++round)
    {
        m_list.clearItems();
        show(page);
    }
    // Ends the reporter early if the rounds finish before its 400 steps. After join() no new
    // report can be queued, and the page may be destroyed.
    done = true;
    reporter.join();
    QApplication::processEvents();
    // Sent after the queue has been emptied; a report still waiting could otherwise overwrite the
    // 77.
    page.forwardProgress(77, QString());
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 77);
    EXPECT_NE(entry("/b/4").downloadProgressValue(), 77);
}

// Follows one download through its whole life: start, progress, a move to another row, pause,
// resumption and end. The mark belongs to the book and not to a row number, so it must move with
// the entry and vanish at a pause and at a hundred.
TEST_F(ShelfPageTest, TheDownloadMarkFollowsItsBookUntilPausedOrDone)
{
    add({{"bookid", "3"}, {"filepath", "/b/3"}, {"download", "-1"}, {"downprogress", "10"}});
    add({{"bookid", "4"}, {"filepath", "/b/4"}, {"download", "1"}});
    m_shelf.save();
    m_shelf.setSortMode(0);
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    show(page);
    const auto downloading = [this](const QString &path) {
        return m_list.model()->index(m_list.rowOf(path, false)).data(ShelfBookModel::DownloadingRole).toBool();
    };
    page.showDownloadOf("3");
    // Progress below zero is shown as 0, and fractions are cut off and not rounded, so 30.9
    // further down becomes 30.
    page.forwardProgress(-3, QString());
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 0);
    page.forwardProgress(30.9, QString());
    EXPECT_TRUE(downloading("/b/3"));
    EXPECT_FALSE(downloading("/b/4"));
    EXPECT_EQ(entry("/b/3").look.status, QStringLiteral("下载中"));
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 30);

    // Moved to the top by a refresh, the entry keeps the download.
    page.refreshBook(true, "/b/3", m_shelf.findBook("userid", "u1", "filepath", "/b/3"));
    EXPECT_EQ(pathAt(0), "/b/3");
    EXPECT_TRUE(downloading("/b/3"));
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 30);

    // Paused: the entry shows the progress the record kept.
    const QDomNamedNodeMap record = m_shelf.findBook("userid", "u1", "filepath", "/b/3");
    // The record is updated before showPaused() gets it, because the entry then shows the state
    // and progress found there: -1 and 30 instead of the initial 10.
    m_shelf.setAttributes(record, {{"download", "-1"}, {"downprogress", "30"}});
    page.showPaused("3", record);
    EXPECT_FALSE(downloading("/b/3"));
    EXPECT_EQ(entry("/b/3").state(), -1);
    EXPECT_EQ(entry("/b/3").look.status, QStringLiteral("已暂停"));
    EXPECT_EQ(entry("/b/3").downloadProgressValue(), 30);

    // Resumed and finished: at a hundred the entry shows the book again.
    page.showDownloadOf("3");
    page.forwardProgress(64, QString());
    EXPECT_TRUE(downloading("/b/3"));
    page.forwardProgress(100, QString());
    EXPECT_FALSE(downloading("/b/3"));
    show(page);
    EXPECT_FALSE(downloading("/b/3"));
}

// The selection belongs to the books and survives a change of category, even while a selected book
// is not shown. A batch delete therefore covers more than what is in sight, and the signal must
// name the hidden books too.
TEST_F(ShelfPageTest, ASelectionLastsWhileItsBookIsHiddenAndABatchDeleteTakesIt)
{
    m_shelf.createClassify("A");
    m_shelf.createClassify("B");
    add({{"bookid", "1"}, {"filepath", "/b/1"}, {"classify", "A"}});
    add({{"bookid", "2"}, {"filepath", "/b/2"}, {"classify", "B"}});
    m_shelf.save();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    show(page);
    const auto checked = [this] {
        QStringList paths, ids;
        bool anyPdf = false;
        m_list.checkedBooks(paths, ids, anyPdf);
        return paths;
    };
    check("/b/1");
    check("/b/2");
    show(page);
    EXPECT_EQ(checked(), QStringList({"/b/1", "/b/2"}));
    // Another category: a batch delete still takes the book checked before and hidden since.
    m_list.hideAllItems();
    show(page, "B");
    EXPECT_EQ(shownPaths(), QStringList({"/b/2"}));
    // The visible selection comes first and the hidden one after it, hence /b/2 before /b/1, the
    // reverse of the order above. The paths and ids in the signal below follow the same order.
    EXPECT_EQ(checked(), QStringList({"/b/2", "/b/1"}));
    // A book the page does not show is still found on the shelf.
    EXPECT_FALSE(page.shownBook(true, "/b/1").has_value());
    // bookEntry() falls back on the shelf when the page shows no such book, while shownBook()
    // looks at the page alone. An id that neither knows gives an empty result, so callers must
    // test it before use.
    ASSERT_TRUE(page.bookEntry(false, "1").has_value());
    EXPECT_EQ(page.bookEntry(false, "1")->filePath(), "/b/1");
    EXPECT_FALSE(page.bookEntry(false, "9").has_value());
    m_list.hideAllItems();
    show(page, "B");
    QSignalSpy deleted(&m_list, &ShelfList::signal_deleteItem);
    prompter().answer(0);
    // Takes the queued answer, so the answer has to be set before this call.
    m_list.on_deleteItem_slot();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted[0][0].toStringList(), QStringList({"/b/2", "/b/1"}));
    EXPECT_EQ(deleted[0][1].toStringList(), QStringList({"2", "1"}));
    // Deleted, the hidden book is no longer selected.
    m_list.hideAllItems();
    show(page);
    // Just the hidden book loses its check through the deletion. The visible /b/2 is still a row
    // of the list and keeps its own.
    EXPECT_EQ(checked(), QStringList({"/b/2"}));
    // A new view or order starts without a selection.
    m_list.clearItems();
    show(page);
    EXPECT_TRUE(checked().isEmpty());
}

// After a change to a book its entry goes where the sort mode puts a book just touched: to the top
// in mode 0, nowhere in mode 2 and to the end in mode 3. The flag true finds it by path and false
// by id.
TEST_F(ShelfPageTest, RefreshPlacesTheBookBySortMode)
{
    addTitles();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    m_shelf.setSortMode(0);
    show(page);
    const QString last = pathAt(rows() - 1);
    page.refreshBook(true, last, m_shelf.findBook("userid", "u1", "filepath", last));
    EXPECT_EQ(pathAt(0), last);

    m_shelf.setSortMode(2);
    m_list.clearItems();
    show(page);
    const QString third = pathAt(2);
    page.refreshBook(true, third, m_shelf.findBook("userid", "u1", "filepath", third));
    EXPECT_EQ(pathAt(2), third);
    // By id, sort mode 3 (oldest addition first) moves it to the end.
    m_shelf.setSortMode(3);
    const QString id = idAt(0);
    // The mode was changed without a reload, so the other rows still stand in their old order. The
    // move to the end comes from refreshBook() alone.
    page.refreshBook(false, id, m_shelf.findBook("userid", "u1", "bookid", id));
    EXPECT_EQ(idAt(rows() - 1), id);
}

TEST_F(ShelfPageTest, ASortShowsAndIsWrittenAtOnce)
{
    addTitles();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    show(page);
    const QByteArray before = datatest::fileBytes(DataFolder::current().bookShelfFile());
    // The page is reloaded directly and not through show(), which would run the event loop. The
    // new order must thus be on disk by the time these calls return, without any delayed save.
    page.sortBooks(3);
    m_list.clearItems();
    page.reload(QStringLiteral("全部分类"), false);
    // Oldest addition first: the first book added comes first.
    EXPECT_EQ(idAt(0), "100");
    EXPECT_NE(datatest::fileBytes(DataFolder::current().bookShelfFile()), before);
    EXPECT_FALSE(m_shelf.hasUnsavedOrder());
    DefaultShelf stored;
    // Set before load(), to a value none of the sorts here uses, so that bookAt(0) tells the order
    // in the file and not that of a sort made afterwards.
    stored.setSortMode(-1);
    stored.setFileName(DataFolder::current().bookShelfFile());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(attributeValue(stored.bookAt(0), "bookid"), "100");
}

// Rows exist for all 2000 books while painting stays limited to the visible ones. Count and
// selection must not depend on painting, or they would miss the rest.
TEST_F(ShelfPageTest, LargeShelvesPaintOnlyWhatIsInView)
{
    for (int index = 0; index < 2000; ++index)
        add({{"bookid", QString::number(index + 1)},
             {"booknameori", QStringLiteral("书 %1").arg(index)},
             {"filepath", QStringLiteral("/b/%1").arg(index)},
             {"download", "1"}});
    m_shelf.save();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    CountingDelegate counting(m_list.bookView()->pictures());
    m_list.bookView()->setItemDelegate(&counting);
    m_list.show();
    show(page);
    m_list.bookView()->viewport()->repaint();
    EXPECT_EQ(rows(), 2000);
    EXPECT_GT(counting.painted, 0);
    // The counter is not reset here, so it includes the paints from showing the list as well as
    // the explicit repaint. The limit is generous for that reason and still a tenth of the shelf.
    EXPECT_LT(counting.painted, 200);
    // The counting delegate is a local variable, while the list belongs to the fixture and lives
    // longer. The view does not own its delegate, so its own one is put back before the local is
    // destroyed.
    m_list.bookView()->setItemDelegate(m_list.bookView()->delegate());
    EXPECT_EQ(m_list.countText().contains(">2000<"), true);
    // Select-all reaches entries never painted; a batch delete lists them all.
    m_list.selectAllBox()->setChecked(true);
    QStringList paths, ids;
    bool anyPdf = true;
    m_list.checkedBooks(paths, ids, anyPdf);
    EXPECT_EQ(paths.size(), 2000);
    EXPECT_FALSE(anyPdf);
}

// Without a selection the slot shows a message and emits nothing. With one that holds no PDF it
// asks, and the choice to keep the files is locked, so the signal's third value is true.
TEST_F(ShelfPageTest, BatchDeleteAsksAndForcesFileDeletionWithoutPdf)
{
    addTitles();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    show(page);
    QSignalSpy deleted(&m_list, &ShelfList::signal_deleteItem);
    m_list.on_deleteItem_slot();
    EXPECT_EQ(prompter().texts().value(0), QStringLiteral("请选择要删除的书籍"));
    check("/b/101.ebk");
    // Hiding the first row must not change which books are deleted.
    m_list.bookView()->setRowHidden(0, true);
    // No answer is queued in this test, so the prompter's default has to confirm for the signal to
    // come.
    m_list.on_deleteItem_slot();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted[0][0].toStringList(), QStringList({"/b/101.ebk"}));
    EXPECT_TRUE(deleted[0][2].toBool());
    // Index 0 is the message about the missing selection and index 1 the question about the
    // deletion.
    EXPECT_FALSE(prompter().prompts()[1].checkBoxEnabled);
}

// Takes a picture in each mode, then checks that list rows keep to the visible width. The later
// parts need the list view with all six rows, which the switch and the following show() provide.
TEST_F(ShelfPageTest, ScreenshotsOfCoverAndListView)
{
    addTitles();
    ShelfPage page(m_shelf, &m_list);
    page.setUserId("u1");
    m_list.show();
    show(page);
    check("/b/100.ebk");
    // Painted once before the wait, so that the picture taken afterwards shows the covers and not
    // what stands in for them.
    m_list.bookView()->viewport()->repaint();
    ASSERT_TRUE(m_list.bookView()->pictures()->waitUntilIdle());
    EXPECT_FALSE(readertest::saveScreenshot(m_list, "shelf-cover-view").isEmpty());
    m_list.viewSwitch()->setChecked(true);
    m_list.on_switchListing_slot();
    show(page);
    EXPECT_EQ(rows(), 6);
    // The book not downloaded yet comes down: its row shows the download's progress.
    page.showDownloadOf("103");
    page.forwardProgress(42.7, QString());
    EXPECT_EQ(entry("/b/103.ebk").downloadProgressValue(), 42);
    EXPECT_EQ(entry("/b/103.ebk").actionText(), QStringLiteral("暂停下载"));
    m_list.bookView()->viewport()->repaint();
    ASSERT_TRUE(m_list.bookView()->pictures()->waitUntilIdle());
    EXPECT_FALSE(readertest::saveScreenshot(m_list, "shelf-list-view").isEmpty());

    // Rows take the list's visible width, also once the scroll bar has come and after a resize: no row's
    // button lies under the scroll bar or beyond the list.
    const ShelfBookView *list = m_list.bookView();
    const auto expectRowsFit = [list](const char *when) {
        // right() is left plus width minus 1, so a row that fills a viewport of 800 ends at 799
        // and passes.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            EXPECT_LE(list->visualRect(list->model()->index(row, 0)).right(), list->viewport()->width())
                << when << " " << row;
    };
    // Without a visible scroll bar the viewport would take the full width, and the check would say
    // nothing about rows reaching under the bar.
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    expectRowsFit("shown");
    m_list.resize(800, 700);
    QApplication::processEvents();
    expectRowsFit("narrower");
    m_list.resize(1200, 700);
    QApplication::processEvents();
    expectRowsFit("wider");
    // A row left at the width it had in the narrower window would still pass the check above, so
    // the growth is tested on its own.
    EXPECT_GT(list->visualRect(list->model()->index(0, 0)).width(), 1100);
}

} // namespace
