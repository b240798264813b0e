/*
 * Drives a ShelfController without a network and checks how it handles the reading history, moves,
 * imports, searches, category edits and the merging of the service's book list. A recording sender
 * keeps each request together with its callback, so a test plays the service by invoking that
 * callback or by calling the controller's answer methods directly. Results are read from spies on
 * the controller's signals, from the history page in the stack and from the shelf. The second
 * fixture adds a shelf file, a list and a page and attaches them, which the import, search and
 * merge tests need.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/data/Json.h"
#include "reader/data/ShelfFileWriter.h"
#include "reader/shell/ShelfListAnswer.h"
#include "reader/shell/ServiceAnswer.h"
#include "reader/shell/ShelfActions.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/view/ShelfBookModel.h"
#include "reader/view/ShelfList.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/ReadedWidget.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/support/PdfBookWriter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace
{

// Builds an answer in the nesting the history is read from: out holds one entry, whose value has
// the total in rc, the number of records sent in ps and the records in dolist. The total is
// independent of the records, so historyAnswer(40, two records) is one short page of a longer
// history. Status 1 means success.
ServiceAnswer historyAnswer(int total, const QVariantList &records, int status = 1)
{
    ServiceAnswer answer;
    answer.status = status;
    answer.values = QVariantMap{
        {"out", QVariantList{QVariantMap{
                    {"value", QVariantMap{{"rc", total}, {"ps", records.size()}, {"dolist", records}}}}}}};
    return answer;
}

// Two ids that must not be mixed up: dataid is the book, id the reading record. With record("7",
// "71") a row is chosen and relabelled by 7 but deleted by 71.
QVariantMap record(const QString &bookId, const QString &recordId)
{
    return {{"dataid", bookId}, {"id", recordId}, {"title", bookId}};
}

class ShelfControllerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        stack.addWidget(new QWidget);
        stack.resize(1000, 700);
    }

    // The requests the controller sent, with the page (history pages) and the page size asked for.
    struct Sent
    {
        int code = 0;
        QUrlQuery fields;
        // The callback given with the request, kept so that a test can deliver the answer whenever
        // it wants.
        ServiceAnswered answered;
    };
    // Returns copies, so a result stays usable, its callback included, after the test clears sent.
    QList<Sent> sentOf(int code) const
    {
        QList<Sent> found;
        for (const Sent &request : sent)
            if (request.code == code)
                found.append(request);
        return found;
    }

    DefaultShelf shelf;
    QStackedWidget stack;
    // Built from shelf and stack, so both must be declared before it.
    ShelfController controller{shelf, &stack};
    QList<Sent> sent;
    ShelfControllerTest()
    {
        // Takes the place of the network: a request is only recorded, and nothing is answered
        // until a test does so. The body is split into its fields here, so tests can ask for pn or
        // id by name.
        controller.setSender([this](const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered) {
            sent.append({request.code, QUrlQuery(QString::fromUtf8(body)), std::move(answered)});
        });
    }
};

TEST_F(ShelfControllerTest, ShowingTheHistoryPutsThePageOnTopAndAsksForTheFirstPage)
{
    QSignalSpy waits(&controller, &ShelfController::signal_waitShown);
    controller.showHistory("u1", 1000, true);
    ASSERT_NE(controller.historyPage(), nullptr);
    EXPECT_EQ(stack.currentWidget(), controller.historyPage());
    EXPECT_TRUE(controller.isHistoryShown());
    const QList<Sent> requests = sentOf(ServiceRequests::ReadHistory.code);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].fields.queryItemValue("pn").toInt(), 1);
    // The controller works out the page size itself, so the test asks only for a size that is at
    // least one row.
    EXPECT_GE(requests[0].fields.queryItemValue("ps").toInt(), 1);
    EXPECT_EQ(waits.size(), 1);
}

TEST_F(ShelfControllerTest, ShowingAgainAsksForThePageShownUnlessTheListIsStale)
{
    controller.showHistory("u1", 1000, true);
    // Page 3 becomes the current page by being asked for; no answer has to arrive first.
    controller.requestHistoryPage(3);
    // Drops the two requests made so far, so that sent[0] below is the one made by showing the
    // page again.
    sent.clear();
    controller.showHistory("u1", 1000, true);
    ASSERT_EQ(sentOf(ServiceRequests::ReadHistory.code).size(), 1);
    EXPECT_EQ(sent[0].fields.queryItemValue("pn").toInt(), 3);
    // Being stale outweighs the remembered page: the next showing asks for page 1 instead of 3 and
    // clears the mark.
    controller.markHistoryStale();
    EXPECT_TRUE(controller.isHistoryStale());
    controller.showHistory("u1", 1000, true);
    ASSERT_EQ(sentOf(ServiceRequests::ReadHistory.code).size(), 2);
    EXPECT_EQ(sent[1].fields.queryItemValue("pn").toInt(), 1);
    EXPECT_FALSE(controller.isHistoryStale());
}

// Shown again at another width (the window was maximised or restored), the page takes that width.
TEST_F(ShelfControllerTest, ShowingAgainAtAnotherWidthTakesThatWidth)
{
    controller.showHistory("u1", 1000, true);
    ASSERT_NE(controller.historyPage(), nullptr);
    // The line is 60 narrower than the page: 1000 gives 940, and 1400 gives 1340 below.
    EXPECT_EQ(controller.historyPage()->lineWidth(), 940);
    controller.showHistory("u1", 1400, true);
    EXPECT_EQ(controller.historyPage()->lineWidth(), 1340);
    EXPECT_EQ(controller.historyPage()->width(), 1400);
}

TEST_F(ShelfControllerTest, AnswersFillThePageOrAskForItAgain)
{
    controller.showHistory("u1", 1000, true);
    QSignalSpy outdated(&controller, &ShelfController::signal_historyOutdated);
    QSignalSpy done(&controller, &ShelfController::signal_waitDone);
    controller.historyAnswered(historyAnswer(2, {record("1", "11"), record("2", "12")}));
    EXPECT_EQ(controller.historyPage()->listWidget()->count(), 2);
    EXPECT_EQ(outdated.size(), 0);
    // A successful answer with a total of 0 must leave no pages, although the answer before it had
    // filled two rows.
    controller.historyAnswered(historyAnswer(0, {}));
    EXPECT_EQ(controller.historyPage()->pageCount(), 0);
    controller.historyAnswered(historyAnswer(2, {record("1", "11")}, 5));
    // One signal for each of the three answers, the failed one with status 5 included; otherwise
    // the waiting display would stay up after a failure.
    EXPECT_EQ(done.size(), 3);
}

TEST_F(ShelfControllerTest, RowsReachTheWindowAsSignalsAndDeletionsTheService)
{
    controller.showHistory("u1", 1000, true);
    controller.historyAnswered(historyAnswer(1, {record("7", "71")}));
    QSignalSpy chosen(&controller, &ShelfController::signal_historyBookChosen);
    // Emitting the page's own signal stands for a click on the row, so the test needs no mouse
    // events or row positions.
    emit controller.historyPage()->signal_click("7", 0, true);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "7");
    emit controller.historyPage()->signal_deleteBatch({"71"});
    const QList<Sent> deletions = sentOf(ServiceRequests::DeleteHistory.code);
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions[0].fields.queryItemValue("id"), "71");
    sent.clear();
    // The deletion's own answer asks for the page again.
    deletions[0].answered(historyAnswer(0, {}, 1));
    EXPECT_EQ(sentOf(ServiceRequests::ReadHistory.code).size(), 1);
    // Status 3 is a failed deletion, which must not ask for the page again: the count stays at the
    // one request of the successful deletion.
    controller.historyDeleted(historyAnswer(0, {}, 3));
    EXPECT_EQ(sentOf(ServiceRequests::ReadHistory.code).size(), 1);
    // The page asked for again was never answered, so the row of book 7 is still there to take a
    // new text.
    controller.setHistoryAction("7", QStringLiteral("阅读"));
    EXPECT_EQ(controller.historyPage()->rowActionText("7"), QStringLiteral("阅读"));
}

TEST_F(ShelfControllerTest, AMoveAnswerShowsTheTipUnlessSuppressedOrABookBeingAddedWaits)
{
    QSignalSpy tips(&controller, &ShelfController::signal_notice);
    QSignalSpy boxes(&controller, &ShelfController::signal_tip);
    QSignalSpy added(&controller, &ShelfController::signal_addedBookMoved);
    controller.requestBookEdit({QVariantMap{{"bookId", "1"}}});
    const QList<Sent> moves = sentOf(ServiceRequests::BookEdit.code);
    ASSERT_EQ(moves.size(), 1);
    // A history answer serves here simply as a successful one; its empty list plays no part in a
    // move.
    moves[0].answered(historyAnswer(0, {}));
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips[0][0].toString(), QStringLiteral("移动成功"));
    EXPECT_TRUE(boxes.isEmpty()); // a passing notice, no box to click away

    // The suppression covers one answer only: the first one after it is silent and leaves the
    // count at 1, the second shows the notice again.
    controller.setMoveTipSuppressed(true);
    controller.booksMovedAnswered({});
    EXPECT_EQ(tips.size(), 1);
    controller.booksMovedAnswered({});
    EXPECT_EQ(tips.size(), 2);

    // While an added book waits for its move, the answer goes out as signal_addedBookMoved in
    // place of the notice, so the count of notices stays at 2.
    controller.awaitAddedBookMove();
    controller.booksMovedAnswered({});
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(tips.size(), 2);
}

// A reading record the service took makes the history list old once the page exists, unless the page
// shows its first page with that book in its first row; the page need not be the one on top.
TEST_F(ShelfControllerTest, AReadingRecordMakesTheHistoryStaleUnlessItsBookLeadsTheFirstPage)
{
    controller.readingRecordAdded("1");
    EXPECT_FALSE(controller.isHistoryStale()) << "no history page yet";
    struct Case
    {
        int page;
        QString bookId;
        bool stale;
    };
    // The answer below always lists books 1 and 2. Book 1 leads page 1, so the list is still
    // right. Book 2 is there but in the second row, 9 is not listed, an empty id matches no row,
    // and on page 2 even the leading book does not count.
    const Case cases[] = {{1, "1", false}, {1, "2", true}, {1, "9", true}, {1, "", true}, {2, "1", true}};
    for (const Case &one : cases)
    {
        SCOPED_TRACE(QStringLiteral("page %1, book %2").arg(one.page).arg(one.bookId).toStdString());
        controller.showHistory("u1", 1000, false);
        controller.requestHistoryPage(one.page);
        controller.historyAnswered(historyAnswer(40, {record("1", "11"), record("2", "12")}));
        ASSERT_EQ(controller.historyPage()->listWidget()->count(), 2);
        // The shelf is on top again: the page exists behind it.
        stack.setCurrentIndex(0);
        // Guards the check below: a mark left by the round before would make this one pass for the
        // wrong reason. Showing the page again clears it.
        ASSERT_FALSE(controller.isHistoryStale());
        controller.readingRecordAdded(one.bookId);
        EXPECT_EQ(controller.isHistoryStale(), one.stale);
        // Shown again, a stale list is asked for afresh.
        controller.showHistory("u1", 1000, true);
    }
}

TEST_F(ShelfControllerTest, DroppingThePageTakesItOutOfTheStack)
{
    controller.showHistory("u1", 1000, true);
    controller.dropHistoryPage();
    EXPECT_EQ(controller.historyPage(), nullptr);
    EXPECT_FALSE(controller.isHistoryShown());
    EXPECT_EQ(stack.count(), 1);
    // No event loop runs in this test, so a page handed to deleteLater would live on until the
    // end. Delivering the deferred deletions now makes the two calls below run with the page
    // really gone: a second drop and a row text must both cope with having no page.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller.dropHistoryPage();
    controller.setHistoryAction("7", QStringLiteral("阅读"));
}

// Adds what the shelf side of the controller works on. The list's interface is set up before
// attachShelf hands list, page and data root to the controller.
class ShelfControllerShelfTest : public ShelfControllerTest
{
protected:
    void SetUp() override
    {
        ShelfControllerTest::SetUp();
        shelf.setFileName(DataFolder::current().bookShelfFile());
        list.initUi(0, nullptr);
        controller.attachShelf(&list, &page, dataRoot());
    }

    ShelfList list;
    // Takes the address of list, so list must stay declared above it.
    ShelfPage page{shelf, &list};
};

// A sort empties the list, which shows the whole shelf again.
TEST_F(ShelfControllerShelfTest, SearchAsksForTheShownCategoryAndSortForTheWholeShelf)
{
    QSignalSpy reloads(&controller, &ShelfController::signal_reloadWanted);
    list.setClassifyTitle(QStringLiteral("科幻"));
    controller.search(QStringLiteral("三体"));
    EXPECT_EQ(controller.searchText(), QStringLiteral("三体"));
    // The sort mode travels with the signal and ends up in the shelf, as sortMode() shows below.
    // The reload's second argument is true for the search and false for the sort.
    emit list.signal_sortBook(2);
    ASSERT_EQ(reloads.size(), 2);
    EXPECT_EQ(reloads[0][0].toString(), QStringLiteral("科幻"));
    EXPECT_TRUE(reloads[0][1].toBool());
    EXPECT_EQ(reloads[1][0].toString(), QStringLiteral("全部分类"));
    EXPECT_FALSE(reloads[1][1].toBool());
    EXPECT_EQ(shelf.sortMode(), 2);
    controller.clearSearchText();
    EXPECT_TRUE(controller.searchText().isEmpty());
}

TEST_F(ShelfControllerShelfTest, ImportStartsInTheFolderOfTheLastImportAndACancelAddsNothing)
{
    const QString folder = QString::fromStdString(WorkPath("pdfs"));
    QDir().mkpath(folder);
    // An empty file name is how the prompter plays a cancelled dialog.
    prompter().answerFile(QString());
    controller.importFile(nullptr, -1);
    EXPECT_EQ(shelf.bookCount(), 0);
    // This file was never written, so nothing can be imported from it. The folder is remembered
    // all the same: it follows from the choice, not from a successful import.
    prompter().answerFile(folder + "/none.pdf");
    controller.importFile(nullptr, -1);
    prompter().answerFile(QString());
    controller.importFile(nullptr, -1);
    // Cancelled dialogs are recorded as well, so the three calls give three prompts, and the one
    // at index 2 is the first after a choice.
    ASSERT_EQ(prompter().filePrompts().size(), 3);
    EXPECT_EQ(prompter().filePrompts()[2].folder, folder);
    EXPECT_EQ(prompter().filePrompts()[0].filter, QStringLiteral("PDF (*.pdf)"));
    // Never a folder that is missing: the dialog would take its name for a file to choose.
    const QString first = prompter().filePrompts()[0].folder;
    EXPECT_TRUE(QFileInfo(first).isDir()) << first.toStdString();
    EXPECT_EQ(ShelfController::importFolder(folder), folder);
    // For a folder that has gone, importFolder falls back to one that exists rather than returning
    // the name it was given.
    EXPECT_TRUE(QFileInfo(ShelfController::importFolder(folder + "/gone")).isDir());
}

// The dialog takes several files; each becomes a book titled by its file name, whatever title the document
// states, and the shelf file keeps them all.
TEST_F(ShelfControllerShelfTest, SeveralChosenFilesAreImportedTitledByTheirFileNames)
{
    // Writes a one-page PDF whose stated title may differ from its file name and returns the path.
    // encodeName turns the QString into the bytes the platform uses for file names, since
    // WriteBook takes a std::string.
    const auto written = [this](const QString &name, const std::string &title) {
        const QString path = QString::fromStdString(WorkPath(name.toStdString()));
        QDir().mkpath(QFileInfo(path).path());
        pdfbook::Book book = pdfbook::ExampleBook(1);
        book.title = title;
        std::string error;
        EXPECT_TRUE(pdfbook::WriteBook(book, QFile::encodeName(path).toStdString(), error)) << error;
        return path;
    };
    // The names cover the edges of taking a title from a file name: only the last suffix is cut,
    // so "v1.2 notes.pdf" gives "v1.2 notes", and a suffix in capitals counts too, so "paper.PDF"
    // gives "paper".
    const QStringList files{written("chosen/线性代数.pdf", "Lecture Notes"), written("chosen/v1.2 notes.pdf", ""),
                            written("other/paper.PDF", "Stated")};
    prompter().answerFiles(files);
    controller.importFile(nullptr, -1);
    ASSERT_EQ(prompter().filePrompts().size(), 1);

    DefaultShelf stored;
    stored.setFileName(DataFolder::current().bookShelfFile());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(stored.bookCount(), 3);
    for (const QString &title : {QStringLiteral("线性代数"), QStringLiteral("v1.2 notes"), QStringLiteral("paper")})
    {
        // Found by title and the local mark alone, since this test sets no user id.
        const QDomNamedNodeMap book = stored.findBook("booknameori", title, "local", "true");
        ASSERT_FALSE(book.isEmpty()) << title.toStdString();
        EXPECT_EQ(attributeValue(book, "classify"), QStringLiteral("未分类"));
    }
    EXPECT_EQ(list.model()->rowCount(), 3);

    // The next dialog starts in the folder of the first file chosen.
    controller.importFile(nullptr, -1);
    ASSERT_EQ(prompter().filePrompts().size(), 2);
    // The files came from two folders, chosen and other; the first file decides, not the last.
    EXPECT_EQ(prompter().filePrompts()[1].folder, QFileInfo(files[0]).absolutePath());
}

// A new machine's shelf: the service's list merges a slice per turn of the event loop after the first
// screen showed, so timers and events run while it merges; the shelf file then holds every book.
TEST_F(ShelfControllerShelfTest, AListMergesInSlicesThatLetTheWindowRunAndTheFileHoldsEveryBook)
{
    // Four full slices and a remainder of 7, so the merge needs several turns and ends on a slice
    // that is not full.
    constexpr int kBooks = ShelfController::kMergeSlice * 4 + 7;
    QVariantList books;
    // The books vary on purpose: the month runs from 01 to 12 (index 13 gives 1 + 1, padded to
    // 02), fileType alternates between 0 and 1, and every third book, from index 0 on, has a
    // category while the others have an empty one.
    for (int index = 0; index < kBooks; ++index)
        books.append(QVariantMap{{"bookId", QString::number(50000 + index)},
                                 {"time", QStringLiteral("2025/%1/10 10:00:00").arg(1 + index % 12, 2, 10, QLatin1Char('0'))},
                                 {"fileType", index % 2},
                                 {"filesize", "1.00MB"},
                                 {"title", QStringLiteral("书%1").arg(index)},
                                 {"cover", ""},
                                 {"className", index % 3 == 0 ? QStringLiteral("分类") : QString()},
                                 {"author", QStringLiteral("作者")},
                                 {"press", QStringLiteral("出版社")}});
    ServiceAnswer answer;
    answer.status = 1;
    // The book list travels in shelfList, built from the JSON text itself, and not in values as
    // the history does.
    answer.shelfList = std::make_shared<const ShelfListAnswer>(serializeJson(QVariantMap{
        {"rc", 1}, {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"rc", kBooks}, {"dolist", books}}}}}}}));
    page.setUserId("u1");
    list.show();
    QSignalSpy merged(&controller, &ShelfController::signal_listMerged);

    // Returns with the merge begun but not finished: some rows show already, while the shelf holds
    // fewer books than the list names.
    controller.shelfSyncAnswered(answer, "u1");
    ASSERT_TRUE(controller.isMerging());
    EXPECT_GT(list.model()->rowCount(), 0);
    EXPECT_LT(shelf.bookCount(), kBooks);

    // A timer of the window's thread: it ticks between the slices, each time seeing part of the list merged.
    QList<int> seen;
    QTimer ticks;
    ticks.setInterval(0);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // Without this check, ticks after the last slice would add the full count to seen.
        if (controller.isMerging())
            seen.append(shelf.bookCount());
    });
    ticks.start();
    // Runs the event loop, which the slices and the timer both need. The 60 seconds are only an
    // upper limit; the wait ends as soon as the merge does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isMerging(); }, 60000));
    ticks.stop();
    int between = 0;
    for (int count : seen)
        between += count > 0 && count < kBooks ? 1 : 0;
    // Counts the ticks that saw a partly filled shelf. Two are enough to show that control came
    // back between slices; an exact number would depend on how ticks and slices take turns.
    EXPECT_GE(between, 2) << seen.size() << " ticks";
    EXPECT_EQ(merged.size(), 1);
    EXPECT_EQ(shelf.bookCount(), kBooks);

    // Writes may still be waiting in the shared writer, so they are flushed before the file is
    // loaded for comparison.
    ShelfFileWriter::instance().flushAll();
    DefaultShelf stored;
    stored.setFileName(DataFolder::current().bookShelfFile());
    ASSERT_EQ(stored.load(), 0);
    EXPECT_EQ(stored.bookCount(), kBooks);
    // The last and the first book of the list, ids 50000 + kBooks - 1 and 50000: neither the short
    // last slice nor the start may be lost.
    EXPECT_FALSE(stored.findBookById("u1", QString::number(50000 + kBooks - 1)).isEmpty());
    EXPECT_FALSE(stored.findBookById("u1", "50000").isEmpty());
}

// Anything else that reads or changes the shelf finishes a merge under way first.
TEST_F(ShelfControllerShelfTest, ASearchDuringAMergeFinishesItFirst)
{
    QVariantList books;
    // Two slices' worth of books, so the merge is still under way when shelfSyncAnswered returns.
    for (int index = 0; index < ShelfController::kMergeSlice * 2; ++index)
        books.append(QVariantMap{{"bookId", QString::number(70000 + index)}, {"time", "2025/01/10 10:00:00"},
                                 {"fileType", 0}, {"title", QStringLiteral("书%1").arg(index)}});
    ServiceAnswer answer;
    answer.status = 1;
    answer.shelfList = std::make_shared<const ShelfListAnswer>(serializeJson(QVariantMap{
        {"rc", 1}, {"out", QVariantList{QVariantMap{{"value", QVariantMap{{"rc", books.size()}, {"dolist", books}}}}}}}));
    page.setUserId("u1");
    controller.shelfSyncAnswered(answer, "u1");
    ASSERT_TRUE(controller.isMerging());
    // No event loop runs between this call and the checks, so the rest of the merge can only have
    // been done inside search.
    controller.search(QStringLiteral("书1"));
    EXPECT_FALSE(controller.isMerging());
    EXPECT_EQ(shelf.bookCount(), books.size());
}

TEST_F(ShelfControllerShelfTest, CategoryEditsGoToTheServiceAndShowTheShelfAgain)
{
    struct Case
    {
        int type;
        QString shown;
        QString reloaded; // empty: no reload
    };
    const QString all = QStringLiteral("全部分类");
    const QString mine = QStringLiteral("科幻");
    // Types 0 and 1 reload the category that is shown. Type 2 while a category is shown falls back
    // to the whole shelf; if the whole shelf is shown already, nothing is reloaded.
    for (const Case &edit : {Case{0, mine, mine}, Case{1, all, all}, Case{2, mine, all}, Case{2, all, QString()}})
    {
        // Created anew in each round so that the counts start from zero.
        QSignalSpy reloads(&controller, &ShelfController::signal_reloadWanted);
        QSignalSpy changes(&controller, &ShelfController::signal_classifyChanged);
        list.setClassifyTitle(edit.shown);
        controller.classifyEdited(edit.type, "old", "new");
        ASSERT_EQ(changes.size(), 1) << edit.type;
        EXPECT_EQ(changes[0][0].toInt(), edit.type);
        EXPECT_EQ(changes[0][2].toString(), "new");
        ASSERT_EQ(reloads.size(), edit.reloaded.isEmpty() ? 0 : 1) << edit.type;
        if (!edit.reloaded.isEmpty())
        {
            EXPECT_EQ(reloads[0][0].toString(), edit.reloaded);
        }
    }
}

TEST_F(ShelfControllerShelfTest, AMoveOfNoServiceBookTellsTheServiceNothing)
{
    QSignalSpy moves(&controller, &ShelfController::signal_booksMoved);
    QSignalSpy reloads(&controller, &ShelfController::signal_reloadWanted);
    list.setClassifyTitle(QStringLiteral("科幻"));
    // No book of the shelf has this path, so there is no service id to pass on and
    // signal_booksMoved stays silent. The list is still reloaded in the category shown.
    controller.moveBooks(0, "/nowhere/a.pdf");
    EXPECT_EQ(moves.size(), 0);
    ASSERT_EQ(reloads.size(), 1);
    EXPECT_EQ(reloads[0][0].toString(), QStringLiteral("科幻"));
}

TEST_F(ShelfControllerShelfTest, CheckedBooksIncludeTheOneActedOn)
{
    QStringList paths, ids;
    // The list is empty and nothing is checked, so the path and the id in the results can only
    // come from the last two arguments.
    controller.collectCheckedBooks(paths, ids, "/b/1", "1");
    EXPECT_EQ(paths, QStringList{"/b/1"});
    EXPECT_EQ(ids, QStringList{"1"});
}

} // namespace
