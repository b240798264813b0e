// A reader's journey with a PDF container book, through the real main window against the stand-in
// service: log in, find the book on the shelf, download it, open it, use the contents and the search,
// underline, note and bookmark, leave the book, then read on at another machine (another data folder)
// where the marks come back as they were made and the book offers the last page read.

#include "reader/data/Json.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ScriptedPrompter.h"
#include "reader/view/Catalog.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/Page.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/SearchLine.h"
#include "reader/view/SearchList.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/JourneyPdf.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/support/ServiceBookDetails.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("p1");

// Gives each test a running service whose library holds one book, a generated PDF converted to a
// container. The helpers act through clicks and drags and report success as a bool, so a test can
// stop at the step that failed.
class PdfJourneyTest : public readertest::JourneyTest
{
protected:
    // The steps depend on each other: the PDF is converted, the container becomes the book's
    // content, the library is written, and only then does the service start on that folder.
    void SetUp() override
    {
        JourneyTest::SetUp();
        const QString pdf = QString::fromStdString(WorkPath("journey.pdf"));
        const QString container = QString::fromStdString(WorkPath("journey.ebk"));
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = readertest::MakeJourneyPdf();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Closed before the conversion, which opens the file by its path and needs all buffered
        // bytes on disk.
        file.close();
        ASSERT_EQ(readertest::convertPdfToContainer(pdf, container), 1);
        QFile made(container);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        testsupport::ServiceBook book;
        book.bookId = kBookId;
        book.title = QStringLiteral("星云手记");
        book.fileType = 0;
        book.content = made.readAll();
        book.free = true;
        m_dataFolder = QString::fromStdString(WorkPath("service"));
        ASSERT_TRUE(testsupport::WriteServiceLibrary(m_dataFolder, {book}));
        // The heading pages count from 1. The third chapter is on page 5, which is index 4 in the
        // view's page list.
        ASSERT_TRUE(testsupport::SetServiceBookDetails(
            m_dataFolder, kBookId,
            {{QStringLiteral("第一章"), 1}, {QStringLiteral("第二章"), 3}, {QStringLiteral("第三章"), 5}},
            readertest::kJourneyPages));
        QString output;
        ASSERT_TRUE(m_service.Start({m_dataFolder, QString(), -1}, &output)) << output.toStdString();
        // Has to follow the start, because it uses the address of the running service.
        pointAt(m_service.BaseUrl());
    }

    // Where the book's entry lies, once the shelf shows it.
    static QRect entryOfBook(MainWindow &window)
    {
        QRect place;
        // The rectangle is assigned inside the condition, so the last one found is returned. It is
        // still null when the wait runs out, and callers have to check for that.
        waitUntil([&] { return !(place = readertest::shelfEntryRect(window, kBookId)).isNull(); });
        return place;
    }

    // A click on the tile downloads the book; a second click opens it. True once its first page shows.
    static bool downloadAndOpen(MainWindow &window)
    {
        QRect place = entryOfBook(window);
        EXPECT_FALSE(place.isNull());
        if (place.isNull())
            return false;
        readertest::clickShelfEntry(window, place);
        // Both conditions are needed: the flow must be idle again, and the shelf record of this
        // user and book must carry the download flag.
        const bool downloaded = waitUntil(
            [&] {
                return window.lending().flow().state().idle &&
                       window.shelf()
                               .findBook("userid", window.account().userId(), "bookid", kBookId)
                               .namedItem("download")
                               .nodeValue() == "1";
            },
            60000);
        EXPECT_TRUE(downloaded);
        if (!downloaded)
            return false;
        // Requests that follow the download are finished and their events handled before the shelf
        // is looked at again.
        window.requests().waitForRequests();
        QApplication::processEvents();
        // Looked up anew, because the entry's place from before the download need not be its place
        // now.
        place = entryOfBook(window);
        if (place.isNull())
            return false;
        readertest::clickShelfEntry(window, place);
        // The conditions are evaluated from left to right, so pages()[0] is reached only when the
        // list is not empty.
        return waitUntil(
            [&] {
                return window.readingSide().readWidget() && !window.readingSide().pdfView()->pages().isEmpty() && window.readingSide().pdfView()->pages()[0]->hasContent() &&
                       window.readingSide().pdfView()->scrollArea() && window.readingSide().pdfView()->scrollArea()->isVisible();
            },
            30000);
    }

    // The page the reader is on, as the reading view keeps it (0-based), once the area has settled.
    static int shownPage(MainWindow &window)
    {
        // Pending events are handled first, so a scroll or page change still on its way counts in
        // the position read below.
        QApplication::processEvents();
        return window.readingSide().readWidget()->position().toInt();
    }

    // The index counts from 0 while the page field shows numbers from 1, so index 4 needs "5" in
    // the field. The page must also have its content and more than 100 pixels of visible height; a
    // page that is merely current but mostly scrolled away does not pass.
    static bool pageShows(MainWindow &window, int index)
    {
        return waitUntil([&] {
            return shownPage(window) == index && window.readingSide().toolBar()->pageField()->text() == QString::number(index + 1) &&
                   window.readingSide().pdfView()->pages()[index]->hasContent() &&
                   window.readingSide().pdfView()->pages()[index]->visibleRegion().boundingRect().height() > 100;
        });
    }

    // Drags the mouse over characters [from, to] of a page, as a reader selects text.
    static void dragOver(class Page *page, int from, int to)
    {
        // Character boxes are stored unscaled, so the centre is multiplied by the page's scale to
        // get widget coordinates.
        auto centre = [page](int index) { return (page->charBoxes().at(index).center() * page->scale()).toPoint(); };
        const QPoint start = centre(from), end = centre(to);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, start);
        // One move halfway and one at the end, so the page sees a drag and not just a press and a
        // release.
        for (const QPoint &point : {(start + end) / 2, end})
        {
            // Built by hand so that the event reports the left button as held during the move,
            // with no button as its cause.
            QMouseEvent move(QEvent::MouseMove, point, page->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(page, &move);
        }
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, end);
    }

    static bool clickBubble(ReadWidget &view, const QString &text)
    {
        QPushButton *button = nullptr;
        // The button is searched for again on each try, since the bubble's buttons depend on the
        // step it is in. After five seconds the helper gives up and returns false.
        if (!waitUntil([&] { return (button = buttonWithText<QPushButton>(view.bubble(), text)) != nullptr; }, 5000))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // Reads what the service has stored in its data folder, so checks on it do not depend on what
    // the window believes it sent.
    QJsonObject serviceState() const { return testsupport::PlatformServiceProcess::StoredState(m_dataFolder); }

    // The record's fields as the view stores them, kept as text so that two machines can be
    // compared exactly. The end field holds JSON with the coordinates, which the journey parses
    // later.
    struct NoteMark
    {
        QString start;
        QString end;
        QString note;
        QString content;
    };

    static QList<NoteMark> localNotes(ReadWidget &view)
    {
        QList<NoteMark> notes;
        // The argument selects the kind of record: false gives underlines and notes, true gives
        // bookmarks.
        for (const QDomNamedNodeMap &record : view.marks().readRecords(false))
            notes.append({record.namedItem("START").nodeValue(), record.namedItem("END").nodeValue(),
                          record.namedItem("NOTE").nodeValue(), record.namedItem("CONTENT").nodeValue()});
        return notes;
    }
};

// Two pages taken on the first page show the first page beside the second; the book reopened where it
// was left asks nothing about a last position.
TEST_F(PdfJourneyTest, TwoPagesFromTheFirstPageAndNoOfferOfThePlaceJustLeft)
{
    MainWindow &window = enterMachine("machine");
    ASSERT_TRUE(shelveBooks(window, {kBookId}));
    ASSERT_TRUE(downloadAndOpen(window));
    ASSERT_TRUE(pageShows(window, 0));
    PdfPageView *area = window.readingSide().pdfView();
    ReadWidget *view = window.readingSide().readWidget();
    QTest::mouseClick(window.readingSide().toolBar()->switcher(), Qt::LeftButton);
    // The second page's content is awaited too, because the mode changes before the neighbour need
    // be drawn.
    ASSERT_TRUE(waitUntil([&] { return view->isDoublePage() && area->pages()[1]->hasContent(); }));
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(window, "pdf-double-from-first-page").isEmpty());
    EXPECT_EQ(shownPage(window), 0);
    EXPECT_EQ(window.readingSide().toolBar()->pageField()->text(), QStringLiteral("1"));
    // Equal vertical positions mean the pages lie side by side; one below the other they would
    // differ.
    EXPECT_EQ(area->pages()[0]->y(), area->pages()[1]->y());
    EXPECT_GT(area->pages()[0]->visibleRegion().boundingRect().height(), 100);
    EXPECT_GT(area->pages()[1]->visibleRegion().boundingRect().height(), 100);
    QTest::mouseClick(window.readingSide().toolBar()->switcher(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isDoublePage(); }));

    // goToPageNumber counts from 1 and pageShows from 0, so page 3 is index 2.
    area->goToPageNumber(3);
    ASSERT_TRUE(pageShows(window, 2)) << shownPage(window);
    ASSERT_TRUE(leaveBook(window));
    // Opened twice, so the place left behind by a reopening is tested as well as the one reached
    // by turning pages.
    for (int open = 0; open < 2; ++open)
    {
        // Only questions asked during this opening may count in the check below.
        prompter().clear();
        // The count before the click shows when this opening has made its own request for the
        // marks. Checking for the question earlier would pass simply because nothing had been
        // answered yet.
        const int markRequests = requestsTo("/api/GetBookMarkByTime").size();
        const QRect place = entryOfBook(window);
        ASSERT_FALSE(place.isNull());
        readertest::clickShelfEntry(window, place);
        ASSERT_TRUE(waitUntil([&] {
            window.requests().waitForRequests();
            QApplication::processEvents();
            return window.readingSide().readWidget() && requestsTo("/api/GetBookMarkByTime").size() > markRequests;
        }));
        window.requests().waitForRequests();
        QApplication::processEvents();
        // The book opens at the page it was left on by itself, which is why there is nothing to
        // ask.
        EXPECT_TRUE(pageShows(window, 2)) << shownPage(window);
        EXPECT_FALSE(prompter().texts().join('|').contains(QStringLiteral("是否跳转到上次阅读位置")))
            << prompter().texts().join('|').toStdString();
        ASSERT_TRUE(leaveBook(window));
    }
}

TEST_F(PdfJourneyTest, AContainerBookIsReadMarkedAndPickedUpAgainAtAnotherMachine)
{
    // ---- First machine: the shelf, the download and the opening.
    MainWindow &first = enterMachine("first");
    ASSERT_TRUE(shelveBooks(first, {kBookId}));
    ASSERT_TRUE(downloadAndOpen(first));
    ReadWidget *view = first.readingSide().readWidget();
    // A container made from a PDF keeps fixed pages, and the page indexes used from here on rely
    // on that.
    ASSERT_FALSE(view->reflows());
    EXPECT_EQ(first.readingSide().pdfView()->pages().size(), readertest::kJourneyPages);
    // The catalogue and the free-acquisition tips need no session: no "log in again" on the way.
    EXPECT_FALSE(prompter().texts().contains(QStringLiteral("登录已失效，请重新登录"))) << prompter().texts().join('|').toStdString();
    EXPECT_EQ(requestsTo("/api/GetCataLog").size(), 1);
    EXPECT_FALSE(readertest::saveScreenshot(first, "pdf-journey-single").isEmpty());

    // ---- The contents panel lists the book's headings; a heading turns to its page.
    QTest::mouseClick(first.readingSide().toolBar()->catalogButton(), Qt::LeftButton);
    ASSERT_NE(view->catalog(), nullptr);
    ASSERT_TRUE(view->catalog()->isVisible());
    QTreeWidget *tree = view->catalog()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("第三章"));
    EXPECT_FALSE(readertest::saveScreenshot(first, "pdf-journey-contents").isEmpty());
    // The click goes to the viewport, because visualItemRect gives coordinates relative to it and
    // not to the tree widget.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(tree->topLevelItem(2)).center());
    // The third heading was registered for page 5, hence index 4. Choosing an entry also closes
    // the panel.
    EXPECT_TRUE(pageShows(first, 4)) << shownPage(first);
    EXPECT_FALSE(view->catalog()->isVisible());

    // ---- The search: excerpts drop the page's line feeds, and a hit turns to its page.
    SearchLine *search = first.readingSide().toolBar()->searchLine();
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, "reads");
    QTest::keyClick(search, Qt::Key_Return);
    // The word stands once on every page, so the number of hits equals the number of pages.
    ASSERT_TRUE(waitUntil([&] { return view->searchList() && view->searchList()->isVisible() &&
                                       view->searchList()->list()->count() == readertest::kJourneyPages; }));
    const QString excerpt = view->searchList()->list()->item(0)->text();
    // The line feed between "this" and "text" is removed without a space in its place, which joins
    // the two words.
    EXPECT_TRUE(excerpt.contains("thistext slowly")) << excerpt.toStdString();
    search->clear();
    QTest::keyClicks(search, "Nebula");
    QTest::keyClick(search, Qt::Key_Return);
    // This word occurs on one page only, so the single hit also proves that the former results
    // were replaced.
    ASSERT_TRUE(waitUntil([&] { return view->searchList()->isVisible() && view->searchList()->list()->count() == 1; }));
    QListWidget *hits = view->searchList()->list();
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, Qt::NoModifier, hits->visualItemRect(hits->item(0)).center());
    // The constant is a page number from 1; the page list needs an index from 0.
    const int hitPage = readertest::kJourneySearchPage - 1;
    EXPECT_TRUE(pageShows(first, hitPage)) << shownPage(first);

    // ---- Underline, note and bookmark on the page of the hit.
    class Page *page = first.readingSide().pdfView()->pages()[hitPage];
    // Fixes the character positions used by the drags: "Page" is 0 to 3, a blank, "4" and a blank
    // are 4 to 6, and "reads" is 7 to 11.
    ASSERT_TRUE(page->pageText().startsWith("Page 4 reads this")) << page->pageText().toStdString();
    dragOver(page, 0, 3);
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("划词")));
    // Lets the underline be finished before the next drag starts a new selection on the same page.
    QApplication::processEvents();
    dragOver(page, 7, 11);
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("笔记")));
    // Chinese arrives through the input method, committed as a whole.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("星云升起的地方"));
    QApplication::sendEvent(view->bubble()->editorText(), &typed);
    ASSERT_TRUE(clickBubble(*view, QStringLiteral("确定")));
    QApplication::processEvents();
    // The bookmark button belongs to a page the pointer is over, so an enter event is sent before
    // the button is asked for.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(page->mapToGlobal(QPoint(10, 10))));
    QApplication::sendEvent(page, &enter);
    ASSERT_NE(page->markButton(), nullptr);
    QTest::mouseClick(page->markButton(), Qt::LeftButton);
    // Kept for the rest of the test: these records are compared with what the service holds and
    // with what the second machine gets.
    const QList<NoteMark> made = localNotes(*view);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0].content, "Page");
    EXPECT_EQ(made[1].content, "reads");
    EXPECT_EQ(made[1].note, QStringLiteral("星云升起的地方"));
    ASSERT_EQ(view->marks().readRecords(true).size(), 1);
    // Takes the page number from 1, unlike the page list.
    EXPECT_TRUE(view->marks().isPdfPageMarked(readertest::kJourneySearchPage));
    // The pages take over the stored marks here; the two found afterwards are the underline and
    // the note, as the bookmark is not among them.
    first.readingSide().pdfView()->refreshPages();
    EXPECT_EQ(page->marks().size(), 2);
    EXPECT_FALSE(readertest::saveScreenshot(first, "pdf-journey-marks").isEmpty());

    // ---- Two pages side by side fit the area: no horizontal scroll bar hides the second one.
    QTest::mouseClick(first.readingSide().toolBar()->switcher(), Qt::LeftButton);
    // The hit page is the right half of its pair, so its partner is the page before it: index 2
    // beside index 3 for page 4.
    ASSERT_TRUE(waitUntil([&] { return view->isDoublePage() && first.readingSide().pdfView()->pages()[hitPage - 1]->hasContent(); }));
    QApplication::processEvents();
    QScrollArea *area = first.readingSide().pdfView()->scrollArea();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    const class Page *left = first.readingSide().pdfView()->pages()[hitPage - 1];
    EXPECT_EQ(left->y(), page->y());
    // The page's right edge is converted to viewport coordinates, which also catches a pair that
    // fits in width but is scrolled aside.
    EXPECT_LE(page->mapTo(area->viewport(), QPoint(page->width(), 0)).x(), area->viewport()->width());
    // The bookmark button shown over the single page moved with the page's new width.
    ASSERT_NE(page->markButton(), nullptr);
    EXPECT_LE(page->markButton()->geometry().right(), page->width());
    EXPECT_FALSE(readertest::saveScreenshot(first, "pdf-journey-double").isEmpty());
    QTest::mouseClick(first.readingSide().toolBar()->switcher(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isDoublePage(); }));
    // Goes back to the hit page explicitly, because the page shown on leaving is the one the
    // service will be told.
    first.readingSide().pdfView()->goToPageNumber(readertest::kJourneySearchPage);
    ASSERT_TRUE(pageShows(first, hitPage));

    // ---- Leaving the book sends the marks and the page.
    QPushButton *back = buttonWithText<QPushButton>(first.readingSide().toolBar(), QStringLiteral("退出阅读"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    first.requests().waitForRequests();
    QApplication::processEvents();
    // Waited for a second time, because handling the first answers can start further requests.
    first.requests().waitForRequests();
    const QJsonObject user = serviceState().value("users").toObject().value("u1").toObject();
    // The service keeps the page as text and counted from 1.
    EXPECT_EQ(user.value("pages").toObject().value(kBookId).toObject().value("pageno").toString(),
              QString::number(readertest::kJourneySearchPage));
    const QJsonArray held = user.value("marks").toObject().value(kBookId).toArray();
    // The underline, the note and the bookmark make three.
    ASSERT_EQ(held.size(), 3) << QJsonDocument(held).toJson().toStdString();
    QStringList heldBoxes;
    for (const QJsonValue &mark : held)
        if (mark.toObject().value("Type").toString() != "BOOKMARK")
            heldBoxes.append(mark.toObject().value("coordinate").toString());
    // The service holds the boxes in its own form: the local keys exchanged pairwise.
    QStringList sentBoxes;
    // The local end field is parsed, converted and serialized again, so both lists hold text of
    // the same form. Comparing the lists also requires the same order of marks.
    for (const NoteMark &note : made)
        sentBoxes.append(QString::fromUtf8(serializeJson(marksync::toServerCoordinates(parseJson(note.end.toUtf8())))));
    EXPECT_EQ(heldBoxes, sentBoxes);

    // ---- Second machine: the same book, its marks as they were made, and the page read last.
    MainWindow &second = enterMachine("second");
    // Nothing is put on the shelf by hand here: the book has to arrive from the service, which
    // makes this a test of the sync too.
    second.readingSide().bookRequests().requestShelfSync();
    ASSERT_TRUE(waitUntil([&] { return second.shelf().bookCount() == 1; }));
    ASSERT_TRUE(downloadAndOpen(second));
    // Points to the second window's view from now on; the first window's view plays no further
    // part.
    view = second.readingSide().readWidget();
    // The marks arrive after the book has opened, so both kinds are awaited before anything is
    // compared.
    ASSERT_TRUE(waitUntil([&] { return localNotes(*view).size() == 2 && view->marks().readRecords(true).size() == 1; }));
    second.requests().waitForRequests();
    QApplication::processEvents();
    const QList<NoteMark> back2 = localNotes(*view);
    ASSERT_EQ(back2.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // Start, end and note must match as exact text, so the coordinates have to survive the
        // exchange to the service's form and back without any rounding.
        EXPECT_EQ(back2[i].start, made[i].start) << i;
        EXPECT_EQ(back2[i].end, made[i].end) << i;
        EXPECT_EQ(back2[i].note, made[i].note) << i;
    }
    EXPECT_TRUE(view->marks().isPdfPageMarked(readertest::kJourneySearchPage));
    // The question about the last position is the latest one asked, and the page shown next is the
    // one the first machine left.
    EXPECT_TRUE(prompter().texts().last().contains(QStringLiteral("是否跳转到上次阅读位置"))) << prompter().texts().join('|').toStdString();
    EXPECT_TRUE(pageShows(second, hitPage)) << shownPage(second);
    second.readingSide().pdfView()->refreshPages();
    EXPECT_EQ(second.readingSide().pdfView()->pages()[hitPage]->marks().size(), 2);
    EXPECT_FALSE(readertest::saveScreenshot(second, "pdf-journey-marks-second").isEmpty());

    // Fetching the same marks again merges them into the ones there: nothing doubles.
    second.readingSide().tracker().requestServerMarks();
    second.requests().waitForRequests();
    QApplication::processEvents();
    // Still two and one: a merge that failed to recognise its own marks would give four and two.
    EXPECT_EQ(localNotes(*view).size(), 2);
    EXPECT_EQ(view->marks().readRecords(true).size(), 1);
}

} // namespace
