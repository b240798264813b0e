/*
 * Drives a whole main window through opening and leaving books, with service answers fed in by
 * hand and every dialog answered by a scripted prompter. A test puts a record and its file on the
 * shelf, reloads the list, opens the entry the list shows and then reads the outcome from the
 * reading side, the book in hand, the shelf record and the offline queue. The shelf in memory, the
 * shelf file on disk and the filled list are three separate copies, and several tests depend on
 * which of them was changed. Attribute changes therefore have to come before the reload unless a
 * test wants the list to lag behind.
 */
#include "reader/data/DataFolder.h"
#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/engine/BookFileState.h"
#include "reader/shell/AboutMenu.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/view/ReadingBook.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

using readertest::tokenFor;

// Opening books and leaving them without a connection: the checks of the record, the reading right's
// answers and the reading state that stays on the shelf and in the offline queue.
class MainWindowOpeningTest : public readertest::MainWindowTest
{
protected:
    // A platform container of the given pages on the shelf, its file on disk; its path.
    QString containerOnShelf(const QString &id, int pages, const QMap<QString, QString> &attributes = {})
    {
        // The record enters by way of a shelf synchronisation answer, so the window itself decides
        // the file path. The helper then reads that path back and creates the file where the
        // record expects it.
        window->requests().receiveAnswer(ServiceRequests::ShelfSync, readertest::shelfList({readertest::listedBook(id, QStringLiteral("书") + id)}));
        QApplication::processEvents();
        const QDomNamedNodeMap record = window->shelf().findBook("userid", "u1", "bookid", id);
        const QString path = attributeValue(record, "filepath");
        // EXPECT is used in this helper because the ASSERT macros return without a value, which
        // does not compile in a function returning a QString.
        EXPECT_TRUE(path.endsWith(".ebk", Qt::CaseInsensitive)) << path.toStdString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_EQ(readertest::convertPdfToContainer(writeTextPdf(id + ".pdf", pages), path), 1);
        if (!attributes.isEmpty())
        {
            // The overrides go on after the synchronisation has made the record, so they replace
            // the values it came with, for example a finished download by "-1".
            window->shelf().setAttributes(record, attributes);
            window->shelf().save();
        }
        // The list is filled from the shelf only now, so the entry that open() looks up already
        // carries the overrides.
        window->shelfScreen().reload(QString());
        return path;
    }

    // A book of the user's own on the shelf, without the service behind it.
    void localOnShelf(const QString &path, const QString &name, const QMap<QString, QString> &attributes = {})
    {
        // No service answer is involved here: the record is built directly and marked local, with
        // the same user id "u1" that the lookups in these tests use.
        NewShelfRecord record;
        record.filePath = path;
        record.name = name;
        record.fileSize = QStringLiteral("1.00MB");
        record.local = true;
        record.userId = QStringLiteral("u1");
        const QDomNamedNodeMap book = makeShelfRecord(record);
        window->shelf().addBook(book, QString());
        if (!attributes.isEmpty())
            window->shelf().setAttributes(book, attributes);
        window->shelf().save();
        window->shelfScreen().reload(QString());
        QApplication::processEvents();
    }

    // Opens the entry that the list shows for the path and waits for the PDF pages. It reports
    // nothing itself: a book that is refused simply uses up the wait, so the caller has to check
    // what came of it.
    void open(const QString &path)
    {
        window->readingSide().openBook(readertest::shownEntryOf(*window, path));
        // Pages can arrive after openBook has returned, so events are pumped for at most 300
        // rounds of 10 ms, about three seconds. The loop ends at the first page, or at once if
        // pages are already there.
        for (int i = 0; i < 300 && window->readingSide().pdfView()->pages().isEmpty(); ++i)
        {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        QApplication::processEvents();
    }

    // Reads the queue from disk on each call, so a test sees what was really written. A file that
    // cannot be opened gives an empty map, which makes "no offlog" hold also when nothing was ever
    // queued.
    QVariantMap offlineQueue() const
    {
        QFile queue(DataFolder::current().userFolder("u1") + "/offline.dat");
        if (!queue.open(QIODevice::ReadOnly))
            return {};
        return parseJson(queue.readAll()).toMap();
    }

    // Looks the record up afresh in the window's shelf in memory, so the value is the current one
    // and not that of an attribute map taken earlier.
    QString recordValue(const QString &id, const QString &name) const
    {
        return attributeValue(window->shelf().findBook("userid", "u1", "bookid", id), name);
    }

};

// The "readenable" value "false" is what turns the opening into a question. Answers are button
// indexes: 1 declines and must leave everything in place, 0 accepts and must remove both the
// record and the file.
TEST_F(MainWindowOpeningTest, AWithdrawnBookAsksBeforeItIsDeletedAndNeverOpens)
{
    const QString path = containerOnShelf("7", 3, {{"local", "false"}, {"readenable", "false"}});
    prompter().answer(1); // "否": the book stays
    open(path);
    const QString question = QStringLiteral("该图书已下架，不可再阅读，是否进行本地删除？");
    EXPECT_EQ(prompter().texts(), QStringList{question});
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    // A refused opening must also end the opening state; the second attempt below starts from the
    // shelf again and has to reach the same question.
    EXPECT_FALSE(window->bookInHand().isOpening());
    EXPECT_TRUE(window->bookInHand().isOnShelf());
    EXPECT_EQ(window->shelf().bookCount(), 1);

    prompter().answer(0); // "是": the entry and its files go
    open(path);
    // The prompter was not cleared in between, so the count covers both attempts: one question
    // declined and one accepted.
    EXPECT_EQ(prompter().texts().count(question), 2);
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    EXPECT_EQ(window->shelf().bookCount(), 0);
    EXPECT_FALSE(QFile::exists(path));
}

// The box stands for a notice already on screen. The service's answer must still mark the record
// as no longer readable, but without a second prompt on top of the first.
TEST_F(MainWindowOpeningTest, AWithdrawnAnswerWhileTheWithdrawnBoxIsOpenAsksNothingMore)
{
    const QString path = containerOnShelf("7", 3);
    open(path);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    // The box is a child of the window, which therefore deletes it. It is shown without exec(), so
    // the test goes on while the box is open.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("下架"), QStringLiteral("该图书已下架"),
                                QMessageBox::Ok, window.get());
    box->setModal(false);
    box->show();
    // Drops whatever the opening itself may have prompted, so the emptiness check below concerns
    // the service's answer alone.
    prompter().clear();
    window->requests().receiveAnswer(ServiceRequests::SyncBook, serializeJson(QVariantMap{
            {"rc", 1},
            {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"sjflag", false}, {"ifbuy", false}}}}}}}));
    EXPECT_TRUE(prompter().texts().isEmpty()) << prompter().texts().join('|').toStdString();
    // The answer carried both flags as false, and the record follows it although the reader was
    // asked nothing.
    EXPECT_EQ(recordValue("7", "readenable"), "false");
    EXPECT_FALSE(window->bookInHand().isOpening());
}

TEST_F(MainWindowOpeningTest, TheReadingViewsPageCountReachesTheToolbar)
{
    open(containerOnShelf("7", 3));
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    ASSERT_NE(window->readingSide().toolBar(), nullptr);
    // The book has 3 pages, so the 42 can reach the label only through this signal and not from
    // the document.
    emit window->readingSide().readWidget()->signal_totalPage(42);
    EXPECT_TRUE(window->readingSide().toolBar()->pageCountLabel()->text().contains("42"))
        << window->readingSide().toolBar()->pageCountLabel()->text().toStdString();
    emit window->readingSide().readWidget()->signal_sidebyclick(false);
    EXPECT_NE(window->readingSide().readWidget(), nullptr);
}

// The book opens as the shelf shown to the user has it: a shelf file another writer changed since is
// not read on the way.
TEST_F(MainWindowOpeningTest, ABookOpensFromTheShelfShownNotFromTheFileChangedSince)
{
    const QString path = containerOnShelf("7", 3);
    // A second shelf object on the same file plays the other writer. Its save changes the disk
    // only: the window's shelf in memory and the filled list still say the download is finished.
    DefaultShelf other;
    other.setFileName(window->shelf().fileName());
    ASSERT_EQ(other.load(), 0);
    other.setAttributes(other.findBook("userid", "u1", "bookid", "7"), {{"download", "-1"}});
    ASSERT_EQ(other.save(), 0);

    open(path);
    EXPECT_TRUE(prompter().texts().isEmpty()) << prompter().texts().join(' ').toStdString();
    EXPECT_NE(window->readingSide().readWidget(), nullptr);
    // The value "1" shows that the record in hand came from the window's own copy; reading the
    // file again would have given "-1".
    EXPECT_EQ(window->bookInHand().record().download, QStringLiteral("1"));
}

// The attributes are set before the list is filled, so here the shelf and the list agree that the
// download stopped at 30. The opening ends in the message about the connection and leaves no
// reading view.
TEST_F(MainWindowOpeningTest, AnUnfinishedDownloadIsNotOpened)
{
    const QString path = containerOnShelf("8", 3, {{"download", "-1"}, {"downprogress", "30"}});
    open(path);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("网络连接已中断，请联网后再下载")});
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    EXPECT_FALSE(window->bookInHand().isOpening());
}

// The counterpart to the changed file: here the shelf in memory is newer than the list. The list
// entry only identifies the book, and the state in memory decides whether it opens.
TEST_F(MainWindowOpeningTest, AShelfWriteTheListHasNotShownYetDecidesTheOpen)
{
    const QString path = containerOnShelf("9", 3);
    // The shelf in memory changes; the list keeps the copy it was filled with.
    window->shelf().setAttributes(window->shelf().findBook("userid", "u1", "bookid", "9"),
                                  {{"download", "-1"}, {"downprogress", "30"}});
    // Neither a save nor a reload came before this, so the entry passed in still holds the
    // finished state from containerOnShelf.
    open(path);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("网络连接已中断，请联网后再下载")});
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    // The record in hand carries the value from the shelf in memory, not the one the list was
    // showing.
    EXPECT_EQ(window->bookInHand().record().download, QStringLiteral("-1"));
}

// The stored position and progress are set to values that a fresh reading would not produce, so
// any write by the failed opening would show.
TEST_F(MainWindowOpeningTest, ACutContainerIsReportedAndTheShelfStaysUsable)
{
    const QString path = containerOnShelf("9", 5, {{"position", "3"}, {"readprogress", "60"}});
    {
        // The inner block ends the life of the QFile, which closes it, so the shortened file is
        // complete on disk before the reader opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 2));
    }
    open(path);
    EXPECT_EQ(prompter().texts(), QStringList{QStringLiteral("内存分配不足！\n确定退出阅读。")});
    EXPECT_TRUE(window->bookInHand().isOnShelf());
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    EXPECT_FALSE(window->bookInHand().isOpening());
    EXPECT_EQ(window->shelf().bookCount(), 1);
    // Nothing was read: the stored position stays and no reading record is made.
    EXPECT_EQ(recordValue("9", "position"), "3");
    EXPECT_EQ(recordValue("9", "readprogress"), "60");
    // No reading took place, so nothing may be reported as reading time either.
    EXPECT_FALSE(offlineQueue().contains("offlog"));

    // The shelf still opens another book.
    const QString other = containerOnShelf("10", 3);
    open(other);
    EXPECT_NE(window->readingSide().readWidget(), nullptr);
}

// Leaving the book has two results that must agree on the page: a record in the offline queue for
// the service and the position kept on the shelf.
TEST_F(MainWindowOpeningTest, LeavingAContainerOfflineQueuesItsReadingRecordAndKeepsThePosition)
{
    const QString path = containerOnShelf("19", 19, {{"totalpagecount", "19"}});
    open(path);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    window->readingSide().pdfView()->goToPageNumber(4);
    QApplication::processEvents();
    // goToPageNumber counts from 1 and currentPage from 0, so page 4 is index 3. The page is read
    // from the view before leaving, because backToShelf closes the document, and both stored
    // values are compared with it.
    const int page = window->readingSide().pdfView()->currentPage();
    window->readingSide().backToShelf();
    QApplication::processEvents();
    EXPECT_TRUE(window->bookInHand().isOnShelf());

    const QVariantList records = offlineQueue().value("offlog").toList();
    // ASSERT stops the test here if the list is empty, since first() below needs an element.
    ASSERT_EQ(records.size(), 1);
    const QVariantMap record = records.first().toMap();
    EXPECT_EQ(record.value("bookid"), "19");
    EXPECT_EQ(record.value("lsflag"), "false");
    EXPECT_EQ(record.value("sumpage"), "19");
    EXPECT_EQ(record.value("nowpage"), QString::number(page));
    // A visit this short may well last 0, so only a negative length would be wrong.
    EXPECT_GE(record.value("lengthtime").toInt(), 0);
    EXPECT_FALSE(record.value("starttime").toString().isEmpty());

    EXPECT_EQ(recordValue("19", "position"), QString::number(page));
    EXPECT_FALSE(recordValue("19", "readtime").isEmpty());
    EXPECT_EQ(recordValue("19", "doublepage"), "false");
    // A container of 19 pages is a single file, so it counts as completely downloaded without any
    // part files beside it.
    EXPECT_EQ(recordValue("19", "downloadall"), "true");

    // A second visit queues a second record.
    open(path);
    // The queue is appended to, not replaced: the record of the first visit must still be there
    // when the second is written.
    window->readingSide().backToShelf();
    QApplication::processEvents();
    EXPECT_EQ(offlineQueue().value("offlog").toList().size(), 2);
}

// Saving is tied to leaving the window, not to every change of its state: minimising adds one
// record, restoring adds none and closing adds the second.
TEST_F(MainWindowOpeningTest, MinimisingAndClosingTheWindowSaveTheReadingState)
{
    const QString path = containerOnShelf("19", 19, {{"totalpagecount", "19"}});
    open(path);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    window->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_EQ(offlineQueue().value("offlog").toList().size(), 1);
    // Restoring is also a window state change, so the count staying at 1 shows that the handler
    // tells the two directions apart.
    window->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(offlineQueue().value("offlog").toList().size(), 1);
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(offlineQueue().value("offlog").toList().size(), 2);
    EXPECT_FALSE(recordValue("19", "readtime").isEmpty());
}

// A book of the user's own keeps its reading time and position on the shelf, while the queue meant
// for the service gets no entry.
TEST_F(MainWindowOpeningTest, AnImportedPdfKeepsItsStateButReportsNothing)
{
    // The answer has to be scripted before importFile runs, because the file dialog takes its path
    // from the prompter.
    prompter().answerFile(readertest::writeExamplePdf(QString::fromStdString(WorkPath("four.pdf")), 4));
    window->shelfScreen().importFile();
    QApplication::processEvents();
    // The path comes from the shelf record instead of the picked file, so the test holds wherever
    // the import leaves the book.
    const QString path = attributeValue(window->shelf().bookAt(0), "filepath");
    open(path);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    window->readingSide().backToShelf();
    QApplication::processEvents();
    EXPECT_FALSE(offlineQueue().contains("offlog"));
    const QDomNamedNodeMap record = window->shelf().findBook("userid", "u1", "filepath", path);
    EXPECT_FALSE(attributeValue(record, "readtime").isEmpty());
    // No page was turned, so the position is the first index, 0.
    EXPECT_EQ(attributeValue(record, "position"), "0");
}

// Both records are local, yet one opens in the reflowing view and the other in the PDF area. The
// file decides: the first record's type fields are set to contradict it on purpose.
TEST_F(MainWindowOpeningTest, ALocalBookOpensWhereItsFileBelongs)
{
    const readertest::ReadingBook book = readertest::makeReadingBook(QString::fromStdString(WorkPath("local")));
    ASSERT_FALSE(book.path.isEmpty());
    // The type fields of a local record do not decide: a QVBF file is read in the reading view.
    localOnShelf(book.path, QStringLiteral("山中夜读"), {{"qvbfflag", "false"}, {"filetype", "0"}});
    const QString pdf = writeTextPdf("local.pdf", 3);
    localOnShelf(pdf, QStringLiteral("讲义"));
    // Without a matching entry the optional would be empty, and the dereferences below are not
    // allowed on an empty one.
    ASSERT_TRUE(readertest::shelfEntryOf(*window, book.path).has_value());
    EXPECT_EQ(readertest::shelfEntryOf(*window, book.path)->format(), "QVBF");
    EXPECT_EQ(readertest::shelfEntryOf(*window, pdf)->format(), "PDF");

    // The open() helper is not used here because it waits for PDF pages. This book never has any,
    // so the helper would spend its whole three seconds.
    window->readingSide().openBook(readertest::shownEntryOf(*window, book.path));
    QApplication::processEvents();
    ReadWidget *view = window->readingSide().readWidget();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->reflows());
    EXPECT_NE(view->document(), nullptr);
    EXPECT_TRUE(window->readingSide().pdfView()->pages().isEmpty());
    EXPECT_FALSE(window->bookInHand().isOnShelf());
    EXPECT_FALSE(window->bookInHand().isOpening());
    EXPECT_TRUE(prompter().texts().isEmpty()) << prompter().texts().join('|').toStdString();
    window->readingSide().backToShelf();
    QApplication::processEvents();
    EXPECT_TRUE(window->bookInHand().isOnShelf());

    open(pdf);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    EXPECT_FALSE(window->readingSide().readWidget()->reflows());
    EXPECT_FALSE(window->readingSide().pdfView()->pages().isEmpty());
    EXPECT_TRUE(prompter().texts().isEmpty()) << prompter().texts().join('|').toStdString();
}

// The replies are handed straight to the reading side while a book is open. Code 3 means there is
// no right to read, 1 allows it and -1 refuses; none of them may close the open document.
TEST_F(MainWindowOpeningTest, ReadingRightAnswers)
{
    const QString path = containerOnShelf("19", 19);
    open(path);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);

    // With no message and no offers in the reply, the text falls back to a general one.
    window->readingSide().onNonBorrowReply(3, QString(), {});
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("未获得内容"));

    // No reading right while the book is open: the offers of the answer are put to the reader.
    prompter().answer(2); // "取消"
    // Each offer in the reply adds a button: "reserve" gives the first and "purchase" the second,
    // with cancel last. That makes cancel index 2, which is the answer scripted above.
    window->readingSide().onNonBorrowReply(3, QStringLiteral("该书需借阅后阅读"), {{"reserve", true}, {"purchase", true}});
    ASSERT_FALSE(prompter().prompts().isEmpty());
    EXPECT_EQ(prompter().prompts().last().text, QStringLiteral("该书需借阅后阅读"));
    EXPECT_EQ(prompter().prompts().last().buttons,
              (QStringList{QStringLiteral("预约"), QStringLiteral("荐购"), QStringLiteral("取消")}));

    // Allowed: the loan's return time is kept; the open document stays as it is.
    window->readingSide().onNonBorrowReply(1, "success",
                             {{"resultentity", QVariantMap{{"Result", true}}},
                              {"ResponseData", QVariantMap{{"ReturnTime", "2030-01-02 03:04:05"}}}});
    // The return time has to reach both copies, the shelf record and the record in hand, or the
    // two would disagree until the book is opened again.
    EXPECT_EQ(recordValue("19", "returntime"), "2030-01-02 03:04:05");
    EXPECT_EQ(window->bookInHand().record().returnTime, "2030-01-02 03:04:05");
    EXPECT_FALSE(window->bookInHand().isOnShelf());

    // Refused: the message is shown and the document stays open.
    window->readingSide().onNonBorrowReply(-1, QStringLiteral("该书需借阅后阅读"), {});
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("该书需借阅后阅读"));
    EXPECT_NE(window->readingSide().readWidget(), nullptr);
}

// Two conditions must hold together, the last page on screen and at least 1800 seconds read. Each
// is tested with the other one met or missed.
TEST_F(MainWindowOpeningTest, TheFinishedMessageNeedsHalfAnHourAtTheLastPage)
{
    const QString path = containerOnShelf("19", 19, {{"totalpagecount", "19"}});
    open(path);
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    // Each call clears the prompter, scripts a refusal and feeds in one answer with the given
    // seconds, so the returned texts belong to that answer alone.
    const auto finished = [&](int seconds) {
        prompter().clear();
        prompter().answer(1); // "取消"
        window->requests().receiveAnswer(ServiceRequests::ReadingState, serializeJson(QVariantMap{{"code", 1}, {"isfinish", false}, {"readinglen", seconds}}));
        return prompter().texts();
    };
    // Not at the last page: no message.
    EXPECT_TRUE(finished(4000).isEmpty());
    // Page number 19 is index 18, the last of the 19 pages, which the check below confirms before
    // the times are tried.
    window->readingSide().pdfView()->goToPageNumber(19);
    QApplication::processEvents();
    ASSERT_EQ(window->readingSide().pdfView()->currentPage(), 18);
    EXPECT_TRUE(finished(1799).isEmpty());
    // 1800 is the first value that counts: 30 minutes and 0 seconds. Below, 3601 splits into 1
    // hour, 0 minutes and 1 second, so the zero minutes are still written out.
    EXPECT_EQ(finished(1800), QStringList{QStringLiteral("恭喜您又读完一本书，用时30分钟0秒！")});
    EXPECT_EQ(finished(3601), QStringList{QStringLiteral("恭喜您又读完一本书，用时1小时0分钟1秒！")});
    // Declining does not mark the end as reported, which is why the message could come up again
    // for 3601 after 1800.
    EXPECT_FALSE(window->readingSide().tracker().isEndReported());
}

// A container of 20 pages is not a single file: it is complete only with the files .part1 to
// .part9 beside it. Each check also writes its result to the shelf record, in both directions.
TEST_F(MainWindowOpeningTest, CompletenessFollowsThePartFilesAndCorrectsTheRecord)
{
    const QString path = containerOnShelf("20", 20, {{"downloadall", "true"}});
    // The book is never opened in this test, so the record that an opening would have put in hand
    // is set directly.
    window->bookInHand().setRecord(readertest::bookRecord({{"bookid", "20"}, {"filepath", path}, {"downloadall", "true"}}));
    const auto part = [&](int n) { return QFileInfo(path).absoluteFilePath() + ".part" + QString::number(n); };
    EXPECT_FALSE(bookfiles::isSingleFileBook(path));
    // The record claims "true" but no part exists, so the check returns false and the claim on the
    // shelf is corrected.
    EXPECT_FALSE(window->readingSide().opener().checkComplete(path));
    EXPECT_EQ(recordValue("20", "downloadall"), "false");
    for (int n = 1; n <= 9; ++n)
    {
        QFile file(part(n));
        // Opening for writing creates an empty file. That is enough, because the check goes by the
        // presence of the parts and not by their content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(window->readingSide().opener().checkComplete(path));
    EXPECT_EQ(recordValue("20", "downloadall"), "true");
    // A part from the middle is removed, so looking only at the first or the last one would not
    // notice the gap.
    ASSERT_TRUE(QFile::remove(part(5)));
    EXPECT_FALSE(window->readingSide().opener().checkComplete(path));
    EXPECT_EQ(recordValue("20", "downloadall"), "false");
    // Other books are complete as they are.
    for (const char *other : {"/nowhere/b.pdf", "/nowhere/b.qvbf", "/nowhere/b.qvbf.prev"})
        EXPECT_TRUE(window->readingSide().opener().checkComplete(other)) << other;
    // A small container is complete without parts, a missing one is not.
    const QString small = QString::fromStdString(WorkPath("small.ebk"));
    // With 19 pages the container is still a single file, while the one with 20 pages above is
    // not, so the two sizes mark the boundary.
    ASSERT_EQ(readertest::convertPdfToContainer(writeTextPdf("small.pdf", 19), small), 1);
    EXPECT_TRUE(bookfiles::isSingleFileBook(small));
    EXPECT_TRUE(window->readingSide().opener().checkComplete(small));
    EXPECT_FALSE(window->readingSide().opener().checkComplete(QString::fromStdString(WorkPath("gone.ebk"))));
}

// In these calls offerServerPosition returns true while the service's position is still unknown,
// and false once it is known and the view is to stay. The service counts pages from 1 and the view
// from 0, so its page "5" is position "4".
TEST_F(MainWindowOpeningTest, ThePositionReadElsewhereIsOfferedOnce)
{
    const QString path = containerOnShelf("19", 19, {{"totalpagecount", "19"}});
    open(path);
    ReadWidget *view = window->readingSide().readWidget();
    ASSERT_NE(view, nullptr);
    // The time inside the question is the one given to setServerPosition below; the two texts have
    // to be changed together.
    const QString question = QStringLiteral("您的帐号在2026-03-01 10:00:00进行过阅读，是否跳转到上次阅读位置？");
    QString target;

    // Without the service's position nothing is asked and the synchronisation waits for it.
    EXPECT_TRUE(window->readingSide().tracker().offerServerPosition(0, target));
    EXPECT_TRUE(target.isEmpty());
    window->readingSide().tracker().syncProgress();
    EXPECT_TRUE(prompter().texts().isEmpty());

    // The service read page 5 (index 4): declined, the view stays.
    view->setServerPosition("5", "2026-03-01 10:00:00");
    prompter().answer(1);
    EXPECT_FALSE(window->readingSide().tracker().offerServerPosition(0, target));
    EXPECT_EQ(prompter().texts(), QStringList{question});
    // The same page is not offered.
    EXPECT_FALSE(window->readingSide().tracker().offerServerPosition(4, target));
    EXPECT_EQ(prompter().texts().size(), 1);

    // Accepted: the view moves there, once per book.
    prompter().answer(0);
    // The view goes back to the start so that its page differs from the service's; on the same
    // page nothing would be offered.
    view->setPosition("0");
    // This is the second question in all. Neither the synchronisation that found no position nor
    // the offer declined directly has used up the one offer that syncProgress makes.
    window->readingSide().tracker().syncProgress();
    EXPECT_EQ(prompter().texts().size(), 2);
    EXPECT_EQ(view->position(), "4");
    window->readingSide().tracker().syncProgress();
    EXPECT_EQ(prompter().texts().size(), 2);

    // A book left at another page than the start keeps it when the view starts at 0.
    window->bookInHand().setRecord(readertest::bookRecord({{"position", "7"}, {"filepath", path}, {"bookid", "19"}}));
    EXPECT_FALSE(window->readingSide().tracker().offerServerPosition(0, target));
    EXPECT_EQ(prompter().texts().size(), 2);
}

// The menu is a child of the window and opens near its top left corner. The press lands well away
// from it, at 600, 400, and must close it.
TEST_F(MainWindowOpeningTest, APressOnTheWindowClosesTheHelpMenu)
{
    window->chrome().toggleHelpMenu(QPoint(100, 40));
    QWidget *menu = window->findChild<CAboutMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(600, 400), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the menu's state can be checked without
    // processing events.
    QApplication::sendEvent(window.get(), &press);
    EXPECT_FALSE(menu->isVisible());
}

// The two boxes share icon, title and button, so only their texts can tell them apart. The
// argument false spares the question about jumping to the last position, and true closes that one
// as well.
TEST_F(MainWindowOpeningTest, MessageBoxesCloseExceptTheJumpQuestion)
{
    auto *jump = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"),
                                 QStringLiteral("您的帐号在北京进行过阅读，是否跳转到上次阅读位置？"), QMessageBox::Ok,
                                 window.get());
    auto *other = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("该图书已下架"),
                                  QMessageBox::Ok, window.get());
    jump->setModal(false);
    other->setModal(false);
    jump->show();
    other->show();
    // The box counts as the withdrawn notice although its title is a general one, since here too
    // only the text says what it is about.
    EXPECT_TRUE(window->readingSide().opener().isWithdrawnBoxOpen());
    window->closeMessageBoxes(false);
    EXPECT_TRUE(jump->isVisible());
    EXPECT_FALSE(other->isVisible());
    window->closeMessageBoxes(true);
    EXPECT_FALSE(jump->isVisible());
}

} // namespace
