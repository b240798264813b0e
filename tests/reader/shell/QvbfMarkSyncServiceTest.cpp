// Marks of a QVBF book travel between two data folders of the same user through the stand-in service:
// a bookmark, an underline and a note made in one folder are there when the book opens in another, and a
// note deleted in the second folder is gone for the next folder too.

#include "reader/data/DataFolder.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReflowPageColumns.h"
#include "reader/view/ShelfList.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/view/ReadingBook.h"
#include "tests/support/ServiceLibraryFixture.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace
{

const QString kBookId = QStringLiteral("b9");

class QvbfMarkSyncServiceTest : public readertest::ShellServiceTest
{
protected:
    // A data folder of its own (a second machine), with the reader logged in and the book on its shelf.
    MainWindow &enterFolder(const QString &name)
    {
        m_session.reset();
        QApplication::processEvents();
        const QString root = QString::fromStdString(WorkPath(name.toStdString()));
        DataFolder::install(DataFolder(root + "/data", root + "/state", readertest::programFolder()));
        MainWindow &window = loggedIn();
        window.requests().waitForRequests();
        QApplication::processEvents();

        NewShelfRecord record;
        record.filePath = m_book.path;
        record.name = QStringLiteral("山中夜读");
        record.fileSize = QStringLiteral("1.00MB");
        record.local = false;
        record.userId = QStringLiteral("u1");
        const QDomNamedNodeMap book = makeShelfRecord(record);
        replaceAttribute(book, "bookid", kBookId);
        replaceAttribute(book, "qvbfflag", "true");
        replaceAttribute(book, "filetype", "1");
        replaceAttribute(book, "download", "1");
        replaceAttribute(book, "readenable", "true");
        window.shelf().addBook(book, QString());
        window.shelf().save();
        window.shelfScreen().reload(QString());
        QApplication::processEvents();
        return window;
    }

    // Opens the book from its shelf tile and waits for its first page.
    ReadWidget *openBook(MainWindow &window)
    {
        const std::optional<ShelfEntry> item = readertest::shelfEntryOf(window, m_book.path);
        EXPECT_TRUE(item.has_value());
        if (!item)
            return nullptr;
        // The book opens at once while the window is offline; its marks are asked for right after.
        m_session->loginDialog().on_networkState_slot(false);
        window.readingSide().openBook(*item);
        m_session->loginDialog().on_networkState_slot(true);
        window.readingSide().tracker().requestServerMarks();
        ReadWidget *view = window.readingSide().readWidget();
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] {
            return view->pageCount() > 0 && view->columns().pageView(0) && !view->columns().currentPageHtml().isEmpty();
        }));
        window.requests().waitForRequests();
        QApplication::processEvents();
        return view;
    }

    static QWebFrame *frameOf(ReadWidget *view) { return view->columns().pageView(0)->page()->mainFrame(); }

    static void waitForPage(ReadWidget *view)
    {
        QSignalSpy shown(view, &ReadWidget::signal_pageShown);
        for (int round = 0; round < 100 && shown.isEmpty(); ++round)
            shown.wait(100);
        QApplication::processEvents();
    }

    // Selects characters [from, to) of the paragraph and reports it as the page view would.
    static QString select(ReadWidget *view, int paragraph, int from, int to)
    {
        const QString text =
            frameOf(view)
                ->evaluateJavaScript(
                    QStringLiteral("(function(){var s=document.querySelector('span[data-paragraph=\"%1\"]');"
                                   "var w=document.createTreeWalker(s,NodeFilter.SHOW_TEXT,null,false);"
                                   "var t=w.nextNode();var r=document.createRange();r.setStart(t,%2);"
                                   "r.setEnd(t,%3);var sel=window.getSelection();sel.removeAllRanges();"
                                   "sel.addRange(r);return sel.toString();})()")
                        .arg(paragraph)
                        .arg(from)
                        .arg(to))
                .toString();
        emit view->columns().pageView(0)->signal_selection(text, QPoint(300, 300), false);
        return text;
    }

    int bodyParagraph(ReadWidget *view) const
    {
        for (int p = view->pageStarts()[view->currentPage()].first + 1; p < m_book.paragraphs.size(); ++p)
            if (m_book.paragraphs[p].startsWith(QStringLiteral("〔")))
                return p;
        return 0;
    }

    void SetUp() override
    {
        ShellServiceTest::SetUp();
        m_book = readertest::makeReadingBook(QString::fromStdString(WorkPath("book")));
        ASSERT_FALSE(m_book.path.isEmpty());
        startService();
    }
    void TearDown() override
    {
        m_session.reset();
        QApplication::processEvents();
        ShellServiceTest::TearDown();
    }

    readertest::ReadingBook m_book;
};

TEST_F(QvbfMarkSyncServiceTest, BookmarkUnderlineAndNoteFollowTheUserToAnotherFolderAndSoDoesADeletion)
{
    // First folder: a bookmark on the first page, an underline and a note on two paragraphs.
    MainWindow &first = enterFolder("first");
    ReadWidget *view = openBook(first);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->reflows());
    view->columns().markButton(0)->click();
    const int paragraph = bodyParagraph(view);
    const QString underlined = select(view, paragraph, 1, 9);
    view->bubble()->on_underline_click_slot();
    waitForPage(view);
    const QString noted = select(view, paragraph + 1, 2, 11);
    view->bubble()->on_note_click_slot();
    view->bubble()->editorText()->setPlainText(QStringLiteral("远处的松林"));
    view->bubble()->on_ok_click_slot();
    waitForPage(view);
    ASSERT_EQ(view->marks().readRecords(true).size(), 1);
    ASSERT_EQ(view->marks().readRecords(false).size(), 2);
    // Leaving the book uploads its marks.
    first.readingSide().backToShelf();
    first.requests().waitForRequests();
    QApplication::processEvents();

    // Second folder: the same user opens the same book and gets the three marks from the service.
    MainWindow &second = enterFolder("second");
    view = openBook(second);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->marks().readRecords(false).size() == 2; }));
    const QList<QDomNamedNodeMap> bookmarks = view->marks().readRecords(true);
    ASSERT_EQ(bookmarks.size(), 1);
    EXPECT_EQ(attributeValue(bookmarks[0], "POSITION"), QStringLiteral("0_0"));
    EXPECT_FALSE(attributeValue(bookmarks[0], "RUID").isEmpty());
    const QList<QDomNamedNodeMap> notes = view->marks().readRecords(false);
    EXPECT_EQ(attributeValue(notes[0], "START"), QStringLiteral("%1_1").arg(paragraph));
    EXPECT_EQ(attributeValue(notes[0], "END"), QStringLiteral("%1_9").arg(paragraph));
    EXPECT_EQ(attributeValue(notes[0], "CONTENT"), underlined);
    EXPECT_EQ(attributeValue(notes[0], "NOTE"), QString());
    EXPECT_EQ(attributeValue(notes[1], "START"), QStringLiteral("%1_2").arg(paragraph + 1));
    EXPECT_EQ(attributeValue(notes[1], "CONTENT"), noted);
    EXPECT_EQ(attributeValue(notes[1], "NOTE"), QStringLiteral("远处的松林"));
    EXPECT_FALSE(attributeValue(notes[1], "RUID").isEmpty());
    EXPECT_NE(attributeValue(notes[0], "RUID"), attributeValue(notes[1], "RUID"));
    // The page shows them once the merge has redrawn it.
    view->columns().loadPageView();
    waitForPage(view);
    EXPECT_EQ(frameOf(view)->evaluateJavaScript("document.querySelectorAll('.note-line').length > 0").toBool(), true);
    EXPECT_TRUE(view->columns().markButton(0)->isChecked());
    EXPECT_EQ(view->noteIcons().size(), 1);

    // The note is deleted from the note panel: the service deletes it at once.
    view->on_note_slot();
    ASSERT_EQ(view->noteList()->count(), 2);
    prompter().answer(0);
    view->noteList()->deleteButtons()[1]->click();
    second.requests().waitForRequests();
    QApplication::processEvents();
    EXPECT_EQ(view->marks().readRecords(false).size(), 1);
    second.readingSide().backToShelf();
    second.requests().waitForRequests();
    QApplication::processEvents();

    // A third folder gets the bookmark and the underline, not the deleted note.
    MainWindow &third = enterFolder("third");
    view = openBook(third);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->marks().readRecords(true).size() == 1; }));
    third.requests().waitForRequests();
    QApplication::processEvents();
    const QList<QDomNamedNodeMap> left = view->marks().readRecords(false);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(attributeValue(left[0], "CONTENT"), underlined);
}

} // namespace
