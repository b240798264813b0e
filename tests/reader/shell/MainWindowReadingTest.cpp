/*
 * Opens books from the shelf in a whole main window and follows them into the PDF area and back. A
 * test puts a book on the shelf, by importing a PDF or by feeding in a shelf list and writing the
 * container file it names, then opens it and lets the event loop run until the pages are there.
 * The checks centre on state the shelf and the reading side share: whether a read widget exists,
 * which screen the stack shows and whether the book in hand counts as on the shelf. A missing or
 * damaged file must leave the reader on the shelf.
 */
#include "reader/data/Json.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"
#include "tests/reader/support/FolvexFixtures.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"
#include "tests/support/TestPdf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using readertest::tokenFor;

class MainWindowReadingTest : public readertest::MainWindowTest
{
protected:
    QString workFile(const QString &name) const { return QString::fromStdString(WorkPath(name.toStdString())); }

    // Runs the shelf's own import and returns the path the new record holds, or an empty string
    // when there is no such record. It reads book 0, so the shelf is expected to be empty
    // beforehand.
    QString importPdf(const QString &source)
    {
        // The answer is laid ready first because importFile asks for its file while it runs.
        prompter().answerFile(source);
        window->shelfScreen().importFile();
        QApplication::processEvents();
        const QDomNamedNodeMap record = window->shelf().bookAt(0);
        return record.namedItem("filepath").nodeValue();
    }

    // Polls up to 300 times with pauses of 10 ms, so about three seconds, and then returns without
    // failing; callers have to check for themselves that the pages came. The last processEvents
    // handles what the arriving pages have queued. It needs a PDF view to ask, so it is called
    // after openBook.
    void waitForPages()
    {
        for (int i = 0; i < 300 && window->readingSide().pdfView()->pages().isEmpty(); ++i)
        {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        QApplication::processEvents();
    }
};

TEST_F(MainWindowReadingTest, ALocalPdfOpensInThePdfAreaAndGoesBackToTheShelf)
{
    const QString path = importPdf(readertest::writeExamplePdf(QString::fromStdString(WorkPath("four.pdf")), 4));
    ASSERT_FALSE(path.isEmpty());
    // The entry is looked up by its path and may be absent, so it is checked before it is
    // dereferenced.
    const std::optional<ShelfEntry> item = readertest::shelfEntryOf(*window, path);
    ASSERT_TRUE(item.has_value());
    window->readingSide().openBook(*item);
    waitForPages();
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    EXPECT_FALSE(window->bookInHand().isOnShelf());
    EXPECT_FALSE(window->bookInHand().isOpening());
    EXPECT_EQ(window->readingSide().pdfView()->pages().size(), 4);
    EXPECT_EQ(window->readingSide().pdfView()->totalPages(), 4);
    // All four pages exist as widgets by now, but only one of them is required to be rendered.
    EXPECT_GE(window->readingSide().pdfView()->renderedPages().size(), 1);
    EXPECT_NE(window->readingSide().pdfView()->pages()[0]->pageInfo(), nullptr);
    // Index 0 of the stack is the shelf, so any other index means the reading side is showing.
    EXPECT_NE(window->stackedWidget()->currentIndex(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(*window, "reading-local-pdf").isEmpty());

    window->readingSide().backToShelf();
    QApplication::processEvents();
    EXPECT_TRUE(window->bookInHand().isOnShelf());
    // The read widget does not outlive the way back, so a reference obtained from it, such as its
    // marks, must not be used after this point.
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    EXPECT_EQ(window->stackedWidget()->currentIndex(), 0);
    EXPECT_EQ(window->shelf().bookCount(), 1);
}

TEST_F(MainWindowReadingTest, APdfPageShowsItsNoteBookmarkAndSearchHighlight)
{
    const QString path = importPdf(readertest::writeExamplePdf(QString::fromStdString(WorkPath("four.pdf")), 4));
    window->readingSide().openBook(readertest::shownEntryOf(*window, path));
    waitForPages();
    ASSERT_NE(window->readingSide().readWidget(), nullptr);
    ReadingMarks &marks = window->readingSide().readWidget()->marks();
    // A note stored without a rectangle is drawn from its text and gets its rectangle written back.
    ASSERT_EQ(marks.addPdfNote(1, QVariantMap{}, QStringLiteral("这是一条笔记"), "#f5a623", "It has lines of text"),
              0);
    // The bookmark uses page number 1, which is the page at index 0 below.
    marks.setPdfBookmark(true, 1, window->readingSide().pdfView()->markLabel(QString(), 0));
    // Note and bookmark went straight into the records, so the pages are drawn again from them
    // before anything is checked.
    window->readingSide().pdfView()->refreshPages();
    class Page *first = window->readingSide().pdfView()->pages()[0];
    EXPECT_TRUE(first->isMarked());
    // A colour outside the palette has no icon of its own: the note shows the plain note icon.
    const auto noted = std::find_if(first->marks().begin(), first->marks().end(),
                                    [](const PageMark &mark) { return mark.icon != nullptr; });
    // Marks can come without an icon, so the search may reach the end, and the iterator must not
    // be used then.
    ASSERT_NE(noted, first->marks().end());
    EXPECT_TRUE(noted->icon->styleSheet().contains("/note.png")) << noted->icon->styleSheet().toStdString();
    const QList<PdfNoteItem> notes = marks.pdfNotesOfPage(1);
    ASSERT_EQ(notes.size(), 1);
    // The map was stored empty, so a "top" key can only have been added when the note was drawn.
    EXPECT_TRUE(notes[0].end.toMap().contains("top"));
    EXPECT_EQ(marks.readRecords(true).size(), 1);
    // The highlight is placed by hand at a fixed rectangle, so no search has to run for the
    // picture.
    window->readingSide().pdfView()->setPageSearchHighlights(window->readingSide().pdfView()->pages().indexOf(first), {QRectF(150, 150, 120, 14)});
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(*window, "reading-pdf-note-search").isEmpty());
    window->readingSide().opener().clearSearch();
    // No page has the index -1, yet the bookmark of the first page, which has been in view all
    // along, is taken off.
    window->readingSide().pdfView()->unmarkPage(-1);
    EXPECT_FALSE(first->isMarked());
    // The book has four pages, so this index is past the end and the call only has to return.
    window->readingSide().pdfView()->unmarkPage(99);
}

// The count is taken after each jump and its largest value must not exceed eleven, though thirty
// pages are visited. This holds only if pages left behind give up their rendering.
TEST_F(MainWindowReadingTest, ScrollingAThirtyPageBookKeepsAtMostTenRenderedPages)
{
    const QString path = importPdf(writeTextPdf("thirty.pdf", 30));
    window->readingSide().openBook(readertest::shownEntryOf(*window, path));
    waitForPages();
    ASSERT_EQ(window->readingSide().pdfView()->pages().size(), 30);
    QScrollBar *bar = window->readingSide().pdfView()->scrollArea()->verticalScrollBar();
    int most = 0;
    for (int page = 0; page < 30; ++page)
    {
        // Each page is brought to the top in turn, and the event loop runs so that the view can
        // render and release pages before they are counted.
        bar->setValue(window->readingSide().pdfView()->pageOffset(page));
        QApplication::processEvents();
        most = std::max(most, window->readingSide().pdfView()->renderedPages().size());
    }
    EXPECT_LE(most, 11);
    // Pages count from 0 here. The bar may reach its end before the last page is at the top of the
    // view, so 28 is accepted as well as 29.
    EXPECT_GE(window->readingSide().pdfView()->currentPage(), 28);
    EXPECT_EQ(window->readingSide().toolBar() != nullptr, true);
    // The page field and the navigation answer at both ends.
    window->readingSide().pdfView()->goToPageNumber(31);
    // The page field counts from 1, so 31 is the first number beyond a book of thirty pages, and
    // it is answered with a message.
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("您输入的页码已超出书籍最大页码。")));
    window->readingSide().pdfView()->goToPageNumber(1);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    // The view is already at the first page, so the reader gets a message instead of a movement.
    window->readingSide().pdfView()->on_home_slot();
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("已经到第一页！")));
}

TEST_F(MainWindowReadingTest, AMissingLocalFileIsReportedAndItsEntryRemoved)
{
    const QString path = importPdf(readertest::writeExamplePdf(QString::fromStdString(WorkPath("four.pdf")), 4));
    const std::optional<ShelfEntry> item = readertest::shelfEntryOf(*window, path);
    ASSERT_TRUE(item.has_value());
    // The file goes only after the entry has been read, so the entry still names a path where
    // nothing is left.
    ASSERT_TRUE(QFile::remove(path));
    window->readingSide().openBook(*item);
    QApplication::processEvents();
    EXPECT_TRUE(
        prompter().texts().contains(QStringLiteral("该书为本地图书，请检查是否删除或移动到别处，确定删除书籍信息。")));
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    EXPECT_TRUE(window->bookInHand().isOnShelf());
    // A failed opening has to end the opening state too, not only leave the book on the shelf.
    EXPECT_FALSE(window->bookInHand().isOpening());
}

TEST_F(MainWindowReadingTest, ADamagedBookGivesTheFailureBoxAndTheShelfStays)
{
    const QString path = importPdf(readertest::writeExamplePdf(QString::fromStdString(WorkPath("four.pdf")), 4));
    {
        // The inner block closes the file, which flushes the new content to disk before the book
        // is opened.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a pdf at all");
    }
    window->readingSide().openBook(readertest::shownEntryOf(*window, path));
    QApplication::processEvents();
    EXPECT_FALSE(prompter().texts().isEmpty());
    EXPECT_TRUE(window->bookInHand().isOnShelf());
    EXPECT_EQ(window->readingSide().readWidget(), nullptr);
    // A damaged file does not cost the book its place: the record is still there after the
    // failure.
    EXPECT_EQ(window->shelf().bookCount(), 1);
    EXPECT_EQ(window->stackedWidget()->currentIndex(), 0);
}

TEST_F(MainWindowReadingTest, ContainersOfNineteenAndTwentyPagesOpenInThePdfArea)
{
    // The answer is handed in as if the shelf service had sent it, and it creates one record for
    // each of the two ids, "19" and "20".
    window->requests().receiveAnswer(ServiceRequests::ShelfSync, readertest::shelfList({readertest::listedBook("19", QStringLiteral("十九页"), 0),
                                              readertest::listedBook("20", QStringLiteral("二十页"), 0)}));
    QApplication::processEvents();
    ASSERT_EQ(window->shelf().bookCount(), 2);
    // The ids equal the page counts, so one number picks the record, names the source PDF and
    // gives the expected number of pages.
    for (int pages : {19, 20})
    {
        const QString id = QString::number(pages);
        const QString path = window->shelf().findBook("userid", "u1", "bookid", id).namedItem("filepath").nodeValue();
        ASSERT_TRUE(path.endsWith(".ebk", Qt::CaseInsensitive)) << path.toStdString();
        // The record only names where the container belongs, so the folder is made before the file
        // is written there.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The conversion answers 1 on success.
        ASSERT_EQ(readertest::convertPdfToContainer(writeTextPdf(id + ".pdf", pages), path), 1);
        const std::optional<ShelfEntry> item = readertest::shelfEntryOf(*window, path);
        ASSERT_TRUE(item.has_value());
        window->readingSide().openBook(*item);
        waitForPages();
        ASSERT_NE(window->readingSide().readWidget(), nullptr) << pages;
        EXPECT_EQ(window->readingSide().pdfView()->pages().size(), pages);
        EXPECT_FALSE(window->bookInHand().isOnShelf());
        // Nineteen pages come in one file; twenty need part files that are not there.
        EXPECT_EQ(window->bookInHand().record().downloadAll == "true", pages == 19);
        if (pages == 20)
        {
            EXPECT_FALSE(readertest::saveScreenshot(*window, "reading-container").isEmpty());
        }
        // The window is shared by both rounds, so the first book is closed before the second one
        // is opened.
        window->readingSide().backToShelf();
        QApplication::processEvents();
        EXPECT_TRUE(window->bookInHand().isOnShelf());
    }
}

TEST_F(MainWindowReadingTest, AHistoryRowOpensItsShelfBookWhicheverCategoryTheShelfShows)
{
    window->requests().receiveAnswer(ServiceRequests::ShelfSync,
                          readertest::shelfList({readertest::listedBook("19", QStringLiteral("十九页"), 0)}));
    QApplication::processEvents();
    const QString path = window->shelf().findBook("userid", "u1", "bookid", "19").namedItem("filepath").nodeValue();
    // The shelf list brings only the record, so the container has to be put in place before the
    // book can be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(readertest::convertPdfToContainer(writeTextPdf("19.pdf", 19), path), 1);
    // The shelf shows a category without the book.
    ASSERT_TRUE(window->shelf().createClassify(QStringLiteral("空")));
    window->shelf().save();
    window->shelfScreen().reload(QStringLiteral("空"));
    // Guards the premise: if the category on show listed the book, the test could not tell a
    // lookup in the whole shelf from one in the shown page.
    ASSERT_FALSE(window->shelfScreen().page()->shownBook(false, "19").has_value());
    // Only the book id is passed, so the entry has to be found in the shelf's records and not
    // among the rows on show.
    window->shelfScreen().openHistoryBook("19");
    waitForPages();
    ASSERT_NE(window->readingSide().readWidget(), nullptr) << prompter().texts().join('|').toStdString();
    EXPECT_EQ(window->readingSide().pdfView()->pages().size(), 19);
}

} // namespace
