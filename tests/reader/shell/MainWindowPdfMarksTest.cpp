/*
 * Drives the PDF area of an open window with simulated mouse events on a three-page text PDF and
 * checks that drawn marks, stored note records, the bubble and the list panels stay in step. A
 * drag selects characters, selectionPoint makes the page the selected one, and markPdfSelection or
 * a bubble signal then writes the record and draws the mark. Results are read back from the
 * records through notesOfPage and from the page through marks(). A note must be clicked before it
 * is changed, since the click aims the next call at it. Page numbers in records start at 1,
 * indexes into pages() at 0.
 */
#include "reader/data/Json.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ScriptedPrompter.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyListWidget.h"
#include "reader/view/OutlineNote.h"
#include "tests/reader/shell/PdfAreaFixture.h"
#include "tests/reader/support/FullDisk.h"
#include "tests/reader/support/Screenshot.h"

#include <QMouseEvent>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

using readertest::PdfAreaTest;

// Character boxes are kept unscaled, so the centre is multiplied by the page's scale to get widget
// pixels: a centre at (40, 20) with a scale of 1.5 gives (60, 30). The index must exist, so the
// page's text has to be loaded before this is called.
QPoint viewCentre(const class Page &page, int charIndex)
{
    return (page.charBoxes().at(charIndex).center() * page.scale()).toPoint();
}

// Presses, moves and releases the left button over the page's text. Both end characters are
// included: 0 to 3 selects the four letters of "Page", 0 to 5 selects "Page 1".
void dragOver(class Page &page, int from, int to)
{
    const QPoint start = viewCentre(page, from), end = viewCentre(page, to);
    QTest::mousePress(&page, Qt::LeftButton, Qt::NoModifier, start);
    for (const QPoint &point : {(start + end) / 2, end})
    {
        // A move has no button of its own but reports the left one as held, which is how Qt
        // describes a drag and what sets it apart from hovering. sendEvent delivers it at once, so
        // the page has handled it before the release follows.
        QMouseEvent move(QEvent::MouseMove, point, page.mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&page, &move);
    }
    QTest::mouseRelease(&page, Qt::LeftButton, Qt::NoModifier, end);
}

// The note records of page 1 with their coordinate maps read back.
struct StoredNote
{
    QString colour;
    QString note;
    QString content;
    QVariantMap corners;
};

// Takes a page number counted from 1. The stored rectangle is a variant, and toMap() gives an
// empty map when it holds none.
QList<StoredNote> notesOfPage(ReadWidget &view, int number)
{
    QList<StoredNote> notes;
    for (const PdfNoteItem &item : view.marks().pdfNotesOfPage(number))
        notes.append({item.color, item.note, item.content, item.end.toMap()});
    return notes;
}

class MainWindowPdfMarksTest : public PdfAreaTest
{
protected:
    // The base fixture has to run first, as the window comes from it. The check of the text guards
    // what the drags rely on: characters 0 to 5 of the first page are "Page 1".
    void SetUp() override
    {
        PdfAreaTest::SetUp();
        ASSERT_TRUE(openPdf(writeTextPdf("marks.pdf", 3)));
        page = window->readingSide().pdfView()->pages()[0];
        ASSERT_TRUE(page->pageText().startsWith("Page 1"));
    }

    // Selects "Page" on a page and makes the page the selected one, as the reading view does when the
    // selection arrives.
    void selectWord(class Page *on = nullptr)
    {
        on = on ? on : page;
        dragOver(*on, 0, 3);
        // The point does not matter here. The call is made for its side effect of setting the
        // selected page, which markPdfSelection then works on.
        window->readingSide().pdfView()->selectionPoint(QPoint(1, 1), on);
    }

    // A click on the marked word: the page remembers the pointer over the note.
    void clickOnWord(class Page *on = nullptr)
    {
        on = on ? on : page;
        // Character 1 is the "a" of "Page", well inside a mark drawn over characters 0 to 3.
        QTest::mouseClick(on, Qt::LeftButton, Qt::NoModifier, viewCentre(*on, 1));
        window->readingSide().pdfView()->selectionPoint(QPoint(1, 1), on);
    }

    ReadWidget &view() const { return *window->readingSide().readWidget(); }
    OutlineNote &bubble() const { return *window->readingSide().readWidget()->bubble(); }

    // The texts a row of a mark panel shows (marked text, and the note when there is one).
    static QStringList rowTexts(MarkList &panel, int row)
    {
        QStringList texts;
        QWidget *shown = panel.list()->itemWidget(panel.list()->item(row));
        // A row without a widget gives an empty list, so the caller's comparison fails instead of
        // the test crashing.
        for (QTextEdit *box : shown ? shown->findChildren<QTextEdit *>() : QList<QTextEdit *>{})
            texts.append(box->toPlainText());
        return texts;
    }

    // Borrowed from the PDF view's page list, so it is only good while this book is open.
    class Page *page = nullptr;
};

// The drawn rectangle goes into the record under the keys the stored map uses for it: "top" holds the
// left x, "left" the top y, "bottom" the right x and "right" the bottom y.
TEST_F(MainWindowPdfMarksTest, MarkingASelectionStoresTheRectangleUnderTheSwappedKeys)
{
    struct Case
    {
        const char *name;
        QString colour;
        QString note;
    };
    const Case cases[] = {
        {"underline", "#6BC468", ""},
        {"note", "#F3A200", QStringLiteral("第一条笔记")},
    };
    // Page 1 gets the plain underline and page 2 the note with a text, so each kind is tried on a
    // page that has no marks yet.
    for (int number = 1; number <= 2; ++number)
    {
        const Case &item = cases[number - 1];
        SCOPED_TRACE(item.name);
        class Page *on = window->readingSide().pdfView()->pages()[number - 1];
        // The drag needs the characters of the page, and the second page may be loaded later than
        // the first.
        ASSERT_TRUE(waitFor([on] { return on->pageInfo() != nullptr; }));
        selectWord(on);
        window->readingSide().pdfView()->markPdfSelection(item.colour, item.note);
        const QList<StoredNote> notes = notesOfPage(*window->readingSide().readWidget(), number);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0].colour, item.colour);
        EXPECT_EQ(notes[0].note, item.note);
        EXPECT_EQ(notes[0].content, "Page");
        ASSERT_EQ(on->marks().size(), 1);
        const QList<QRectF> &boxes = on->marks()[0].boxes;
        // The record holds one rectangle for the whole selection, so it is compared with the span
        // from the first box's top left to the last box's bottom right.
        const QRectF drawn(boxes.first().topLeft(), boxes.last().bottomRight());
        // For a mark from (10, 20) to (50, 32) the map must hold top 10, left 20, bottom 50 and
        // right 32.
        EXPECT_DOUBLE_EQ(notes[0].corners.value("top").toDouble(), drawn.left());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("left").toDouble(), drawn.top());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("bottom").toDouble(), drawn.right());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("right").toDouble(), drawn.bottom());
        EXPECT_FALSE(notes[0].corners.contains("note"));
        // Drawn again from the record: the same single mark, which the reading view can take away.
        window->readingSide().pdfView()->refreshPages();
        EXPECT_EQ(on->marks().size(), 1);
        clickOnWord(on);
        // Returns the marked text and takes away the drawing alone, which is why the record needs
        // its own removal below.
        EXPECT_EQ(window->readingSide().pdfView()->takeSelectedNote(), "Page");
        EXPECT_TRUE(on->marks().isEmpty());
        // The reading view then deletes the record; notes of the same text are kept once.
        ReadingMarks &marks = window->readingSide().readWidget()->marks();
        BookMark &document = marks.noteDocument();
        // Both rounds mark the word "Page", so the record of page 1 has to be gone before page 2
        // is marked. save() answers 0 on success.
        document.removeEntry(marks.bookId(), marks.userId());
        ASSERT_EQ(document.save(), 0);
    }
}

// The page keeps a single record throughout: marking while a note is clicked changes that record
// instead of adding another.
TEST_F(MainWindowPdfMarksTest, AClickedNoteIsRecolouredOrGetsItsText)
{
    selectWord();
    window->readingSide().pdfView()->markPdfSelection("#6BC468", QString());
    clickOnWord();
    // A new colour with an empty text recolours the record and leaves it a plain underline.
    window->readingSide().pdfView()->markPdfSelection("#D74D1E", QString());
    QList<StoredNote> notes = notesOfPage(*window->readingSide().readWidget(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].colour, "#D74D1E");
    EXPECT_EQ(notes[0].note, QString());

    clickOnWord();
    // The same colour with a text fills in the note and leaves the colour as it was.
    window->readingSide().pdfView()->markPdfSelection("#D74D1E", QStringLiteral("补上的笔记"));
    notes = notesOfPage(*window->readingSide().readWidget(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].note, QStringLiteral("补上的笔记"));
    EXPECT_EQ(notes[0].colour, "#D74D1E");
    QString text;
    // noteTextAt asks about the note the page last saw under the pointer, so the word is clicked
    // again first.
    clickOnWord();
    EXPECT_TRUE(window->readingSide().pdfView()->noteTextAt(page, text));
    EXPECT_EQ(text, QStringLiteral("补上的笔记"));
}

TEST_F(MainWindowPdfMarksTest, NothingSelectedAndNoNoteHitWritesNoRecord)
{
    // The point (3, 3) lies outside the text, so the click neither selects characters nor hits a
    // mark. The page is made the selected one all the same, which shows that a selected page alone
    // is not enough to write a record.
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    window->readingSide().pdfView()->selectionPoint(QPoint(3, 3), page);
    window->readingSide().pdfView()->markPdfSelection("#6BC468", QStringLiteral("无处可放"));
    EXPECT_TRUE(notesOfPage(*window->readingSide().readWidget(), 1).isEmpty());
    EXPECT_TRUE(page->marks().isEmpty());
}

TEST_F(MainWindowPdfMarksTest, SelectionPointAndNoteTextAnswerOnlyForPages)
{
    QObject other;
    // An object that is not a page is answered with (-1, -1) and leaves no page selected.
    EXPECT_EQ(window->readingSide().pdfView()->selectionPoint(QPoint(5, 5), &other), QPoint(-1, -1));
    EXPECT_EQ(window->readingSide().pdfView()->selectedPage(), nullptr);
    class Page *second = window->readingSide().pdfView()->pages()[1];
    // For a page the point is translated into scroll area coordinates and the page becomes the
    // selected one. Its number counts from 1, so the page at index 1 is reported as 2.
    const QPoint mapped = window->readingSide().pdfView()->selectionPoint(QPoint(5, 7), second);
    EXPECT_EQ(window->readingSide().pdfView()->selectedPage(), second);
    EXPECT_EQ(mapped, second->mapTo(window->readingSide().pdfView()->scrollArea(), QPoint(5, 7)));
    EXPECT_EQ(window->readingSide().pdfView()->selectedPageNumber(), 2);
    // The start value shows that a false answer leaves the output string untouched.
    QString text = "unchanged";
    EXPECT_FALSE(window->readingSide().pdfView()->noteTextAt(&other, text));
    EXPECT_FALSE(window->readingSide().pdfView()->noteTextAt(page, text));
    EXPECT_EQ(text, "unchanged");

    // A plain underline has no note text to show.
    selectWord();
    window->readingSide().pdfView()->markPdfSelection("#41A1D0", QString());
    clickOnWord();
    EXPECT_FALSE(window->readingSide().pdfView()->noteTextAt(page, text));
}

TEST_F(MainWindowPdfMarksTest, ClearingHighlightsForgetsTheSelectedPage)
{
    // A search box on the first character gives the clearing something to remove besides the
    // selection.
    window->readingSide().pdfView()->setPageSearchHighlights(window->readingSide().pdfView()->pages().indexOf(page), {page->charBoxes().at(0)});
    EXPECT_FALSE(page->searchBoxes().isEmpty());
    selectWord();
    window->readingSide().pdfView()->clearPageHighlights();
    EXPECT_EQ(window->readingSide().pdfView()->selectedPage(), nullptr);
    EXPECT_TRUE(page->searchBoxes().isEmpty());
    // With no page selected, taking a note gives an empty text and marking writes nothing,
    // although "Page" was dragged over just before.
    EXPECT_EQ(window->readingSide().pdfView()->takeSelectedNote(), QString());
    window->readingSide().pdfView()->markPdfSelection("#6BC468", QString());
    EXPECT_TRUE(notesOfPage(*window->readingSide().readWidget(), 1).isEmpty());
}

// The reader's way: a selection opens the bubble next to it, and its buttons write and draw the marks.
TEST_F(MainWindowPdfMarksTest, TheBubbleOfASelectionUnderlinesInTheChosenColour)
{
    struct Case
    {
        const char *name;
        // Qt signals are public member functions, so a row of the table can hold the button to
        // press as a member pointer.
        void (OutlineNote::*button)();
        QString colour;
    };
    const Case cases[] = {
        {"underline", &OutlineNote::signal_underline, "#6BC468"},
        {"colour", &OutlineNote::signal_purple, "#7B589E"},
    };
    for (int number = 1; number <= 2; ++number)
    {
        const Case &item = cases[number - 1];
        SCOPED_TRACE(item.name);
        class Page *on = window->readingSide().pdfView()->pages()[number - 1];
        ASSERT_TRUE(waitFor([on] { return on->hasContent(); }));
        // "Page 1", "Page 2": a note's marked text is kept once per book.
        dragOver(*on, 0, 5);
        ASSERT_TRUE(bubble().isVisible());
        EXPECT_EQ(bubble().mode(), 0);
        EXPECT_FALSE(bubble().isUnderlined());
        EXPECT_EQ(window->readingSide().pdfView()->selectedPage(), on);
        // The bubble is anchored where the drag ended, at the centre of character 5 in scroll area
        // coordinates. Asking selectionPoint again names the same page, so the selection stays as
        // it was.
        EXPECT_EQ(bubble().anchor(), window->readingSide().pdfView()->selectionPoint(viewCentre(*on, 5), on));

        // Emitting stands in for pressing the bubble's button. The work is done by the time emit
        // returns, so the record is checked without running the event loop.
        emit(bubble().*item.button)();
        EXPECT_FALSE(bubble().isVisible());
        const QList<StoredNote> notes = notesOfPage(view(), number);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0].colour, item.colour);
        EXPECT_EQ(notes[0].content, QStringLiteral("Page %1").arg(number));
        ASSERT_EQ(on->marks().size(), 1);
        EXPECT_EQ(on->marks()[0].colour, item.colour);
    }
}

TEST_F(MainWindowPdfMarksTest, ANoteWrittenInTheBubbleIsListedAndShownOnTheUnderline)
{
    // No selectionPoint call is needed here, because releasing the mouse already opens the bubble
    // and selects the page.
    dragOver(*page, 0, 3);
    emit bubble().signal_note();
    // Mode 2 is the editor. Mode 1, expected further down, shows an existing note to read, and
    // mode 0 is what a fresh selection gets.
    EXPECT_EQ(bubble().mode(), 2);
    emit bubble().signal_ok(QStringLiteral("读到这里想起一件事"));
    QList<StoredNote> notes = notesOfPage(view(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].note, QStringLiteral("读到这里想起一件事"));
    ASSERT_EQ(page->marks().size(), 1);

    view().on_note_slot();
    MarkList &panel = *view().noteList();
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.count(), 1);
    EXPECT_EQ(rowTexts(panel, 0), (QStringList{"Page", QStringLiteral("读到这里想起一件事")}));

    // A click on the underline opens the bubble with the note to read.
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, viewCentre(*page, 1));
    ASSERT_TRUE(bubble().isVisible());
    EXPECT_EQ(bubble().mode(), 1);
    EXPECT_TRUE(bubble().isUnderlined());
    EXPECT_EQ(bubble().text(), QStringLiteral("读到这里想起一件事"));
    // Lets the bubble be laid out and painted before the picture is taken.
    QApplication::processEvents();
    EXPECT_FALSE(readertest::saveScreenshot(*window, "pdf-page-note-bubble").isEmpty());

    // Changing it writes the new text into the same record.
    emit bubble().signal_modify();
    emit bubble().signal_ok(QStringLiteral("改过的笔记"));
    notes = notesOfPage(view(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].note, QStringLiteral("改过的笔记"));
}

// A new note on a full disk is not lost without a word: the reader is told, the note stays in the
// editor, and "确定" once there is room again writes it, beside the page's other notes.
TEST_F(MainWindowPdfMarksTest, ANoteThatCannotBeSavedStaysInTheEditorUntilItIs)
{
    dragOver(*page, 0, 3);
    // This note is written while there is still room, so the failures below meet a page that
    // already has a record to lose.
    window->readingSide().pdfView()->markPdfSelection("#41A1D0", QStringLiteral("先写下的笔记"));
    ASSERT_EQ(notesOfPage(view(), 1).size(), 1);
    // "1" of "Page 1", beside the first note.
    dragOver(*page, 4, 5);
    emit bubble().signal_note();
    ASSERT_EQ(bubble().mode(), 2);
    const QString text = QStringLiteral("磁盘满时写下的笔记");
    // Earlier messages are dropped so that the one looked for below can only come from this
    // attempt.
    prompter().clear();
    {
        // The disk counts as full only while this object lives; the closing brace ends that before
        // anything is checked.
        readertest::FullDisk full;
        emit bubble().signal_ok(text);
    }
    EXPECT_TRUE(prompter().texts().join('|').contains(QStringLiteral("笔记未能保存")))
        << prompter().texts().join('|').toStdString();
    // The failed note must not turn up as a record, or the later retry would leave two of them.
    EXPECT_EQ(notesOfPage(view(), 1).size(), 1);
    ASSERT_TRUE(bubble().isVisible());
    EXPECT_EQ(bubble().mode(), 2);
    // Checked separately because the next line dereferences the editor.
    ASSERT_NE(bubble().editorText(), nullptr);
    EXPECT_EQ(bubble().editorText()->toPlainText(), text);

    // Still full: told again, still kept; the text changed in the editor meanwhile.
    const QString changed = text + QStringLiteral("（补）");
    prompter().clear();
    {
        readertest::FullDisk full;
        // A changed text shows that a repeated attempt takes what is handed over now and does not
        // fall back on the first one.
        emit bubble().signal_ok(changed);
    }
    EXPECT_TRUE(prompter().texts().join('|').contains(QStringLiteral("笔记未能保存")));
    EXPECT_EQ(notesOfPage(view(), 1).size(), 1);
    ASSERT_TRUE(bubble().isVisible());
    EXPECT_EQ(bubble().editorText()->toPlainText(), changed);

    // Room again: the note is written and drawn; the earlier note keeps its text.
    emit bubble().signal_ok(changed);
    const QList<StoredNote> notes = notesOfPage(view(), 1);
    ASSERT_EQ(notes.size(), 2);
    QStringList texts{notes[0].note, notes[1].note};
    // Sorting makes the check independent of the order of the records; the expected list is
    // written in sorted order too.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("先写下的笔记"), changed}));
    EXPECT_FALSE(bubble().isVisible());
    EXPECT_EQ(page->marks().size(), 2);
}

TEST_F(MainWindowPdfMarksTest, TheBubbleRemovesAnUnderlineAndANoteOnlyWhenConfirmed)
{
    struct Case
    {
        const char *name;
        QString note;
        bool viaDeleteButton;
        // Button index given to the confirmation box: 0 confirms and 1 cancels. With -1 no answer
        // is laid ready, because a plain underline goes without a question.
        int answer;
        bool removed;
    };
    const Case cases[] = {
        {"plain underline", "", false, -1, true},
        {"note, cancelled", QStringLiteral("留着"), true, 1, false},
        {"note, confirmed", QStringLiteral("删掉"), true, 0, true},
    };
    for (const Case &item : cases)
    {
        SCOPED_TRACE(item.name);
        // The same word is marked in each round, so a round has to start with no record on the
        // page.
        dragOver(*page, 0, 3);
        window->readingSide().pdfView()->markPdfSelection("#41A1D0", item.note);
        ASSERT_EQ(notesOfPage(view(), 1).size(), 1);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, viewCentre(*page, 1));
        ASSERT_TRUE(bubble().isUnderlined());
        if (item.answer >= 0)
            prompter().answer(item.answer);
        if (item.viaDeleteButton)
            emit bubble().signal_delete();
        else
            emit bubble().signal_underline();
        // The bubble closes in all three cases, even when the removal is cancelled and the mark
        // stays.
        EXPECT_FALSE(bubble().isVisible());
        EXPECT_EQ(notesOfPage(view(), 1).isEmpty(), item.removed);
        EXPECT_EQ(page->marks().isEmpty(), item.removed);
        // Drawing again from the records shows that the mark did not merely change on screen.
        window->readingSide().pdfView()->refreshPages();
        EXPECT_EQ(page->marks().isEmpty(), item.removed);
        // A cancelled removal leaves its record behind, so it is deleted here and the page redrawn
        // for the next round.
        if (!item.removed)
        {
            ReadingMarks &marks = view().marks();
            marks.noteDocument().removeEntry(marks.bookId(), marks.userId());
            ASSERT_EQ(marks.noteDocument().save(), 0);
            window->readingSide().pdfView()->refreshPages();
        }
    }
}

TEST_F(MainWindowPdfMarksTest, APanelRowGoesToItsPageAndADeletedBookmarkLeavesThePage)
{
    ReadingMarks &marks = view().marks();
    // Success is an empty message here, but 0 from addPdfNote on the next line. Both take page
    // numbers counted from 1.
    ASSERT_EQ(marks.setPdfBookmark(true, 2, QStringLiteral("第2页")), QString());
    ASSERT_EQ(marks.addPdfNote(1, QVariantMap{}, QString(), "#6BC468", "Page 1"), 0);
    window->readingSide().pdfView()->refreshPages();
    // The scroll bar cannot pass its maximum, so a page that starts lower is reached only as far
    // as that: with an offset of 900 and a maximum of 700 the bar stops at 700.
    const int secondPage = std::min(window->readingSide().pdfView()->pageOffset(1), scrollBar()->maximum());
    // With a target of 0 the jump could not be told from no movement at all.
    ASSERT_GT(secondPage, 0);

    view().on_mark_slot();
    ASSERT_EQ(view().bookmarkList()->count(), 1);
    emit view().bookmarkList()->signal_itemClicked(0);
    EXPECT_EQ(scrollBar()->value(), secondPage);
    // The bookmark sign may appear a little after the scrolling, so it is awaited.
    ASSERT_TRUE(waitFor([this] { return window->readingSide().pdfView()->pages()[1]->isMarked(); }));

    view().on_note_slot();
    ASSERT_EQ(view().noteList()->count(), 1);
    emit view().noteList()->signal_itemClicked(0);
    // The note belongs to page 1, so its row brings the bar back to the top.
    EXPECT_EQ(scrollBar()->value(), 0);

    view().on_mark_slot();
    emit view().bookmarkList()->signal_itemDeleted(0);
    // Deleting the row has to clear both the stored bookmark and the sign on the page, without the
    // test asking for a redraw.
    EXPECT_FALSE(marks.isPdfPageMarked(2));
    EXPECT_FALSE(window->readingSide().pdfView()->pages()[1]->isMarked());
}

// A local book's records are filed without a book id although the view shows the book's name.
TEST_F(MainWindowPdfMarksTest, ANoteRowDeletedFromThePanelIsGoneFromTheRecordsAndThePage)
{
    // Guards the premise of the test: a deletion that used the view's book id would look for
    // records under an id this book's notes are not filed under.
    ASSERT_NE(view().bookId(), view().marks().bookId());
    dragOver(*page, 0, 3);
    emit bubble().signal_underline();
    ASSERT_EQ(page->marks().size(), 1);
    view().on_note_slot();
    ASSERT_EQ(view().noteList()->count(), 1);
    emit view().noteList()->signal_itemDeleted(0);
    EXPECT_TRUE(notesOfPage(view(), 1).isEmpty());
    EXPECT_TRUE(page->marks().isEmpty());
    // The only row is gone, so the emptied panel closes as well.
    EXPECT_FALSE(view().noteList()->isVisible());
}

} // namespace
