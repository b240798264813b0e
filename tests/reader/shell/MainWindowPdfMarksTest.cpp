#include "reader/data/Json.h"
#include "tests/reader/shell/PdfAreaFixture.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace
{

using readertest::PdfAreaTest;

QPoint viewCentre(const class Page &page, int charIndex)
{
    return (page.charBoxes().at(charIndex).center() * page.scale()).toPoint();
}

void dragOver(class Page &page, int from, int to)
{
    const QPoint start = viewCentre(page, from), end = viewCentre(page, to);
    QTest::mousePress(&page, Qt::LeftButton, Qt::NoModifier, start);
    for (const QPoint &point : {(start + end) / 2, end})
    {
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
    void SetUp() override
    {
        PdfAreaTest::SetUp();
        ASSERT_TRUE(openPdf(writeTextPdf("marks.pdf", 3)));
        page = window->pdfPages()[0];
        ASSERT_TRUE(page->pageText().startsWith("Page 1"));
    }

    // Selects "Page" on a page and makes the page the selected one, as the reading view does when the
    // selection arrives.
    void selectWord(class Page *on = nullptr)
    {
        on = on ? on : page;
        dragOver(*on, 0, 3);
        window->selectionPoint(QPoint(1, 1), on);
    }

    // A click on the marked word: the page remembers the pointer over the note.
    void clickOnWord(class Page *on = nullptr)
    {
        on = on ? on : page;
        QTest::mouseClick(on, Qt::LeftButton, Qt::NoModifier, viewCentre(*on, 1));
        window->selectionPoint(QPoint(1, 1), on);
    }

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
    for (int number = 1; number <= 2; ++number)
    {
        const Case &item = cases[number - 1];
        SCOPED_TRACE(item.name);
        class Page *on = window->pdfPages()[number - 1];
        ASSERT_TRUE(waitFor([on] { return on->pageInfo() != nullptr; }));
        selectWord(on);
        window->markPdfSelection(item.colour, item.note);
        const QList<StoredNote> notes = notesOfPage(*window->readWidget(), number);
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0].colour, item.colour);
        EXPECT_EQ(notes[0].note, item.note);
        EXPECT_EQ(notes[0].content, "Page");
        ASSERT_EQ(on->marks().size(), 1);
        const QList<QRectF> &boxes = on->marks()[0].boxes;
        const QRectF drawn(boxes.first().topLeft(), boxes.last().bottomRight());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("top").toDouble(), drawn.left());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("left").toDouble(), drawn.top());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("bottom").toDouble(), drawn.right());
        EXPECT_DOUBLE_EQ(notes[0].corners.value("right").toDouble(), drawn.bottom());
        EXPECT_FALSE(notes[0].corners.contains("note"));
        // Drawn again from the record: the same single mark, which the reading view can take away.
        window->refreshPdfPages();
        EXPECT_EQ(on->marks().size(), 1);
        clickOnWord(on);
        EXPECT_EQ(window->takeSelectedNote(), "Page");
        EXPECT_TRUE(on->marks().isEmpty());
        // The reading view then deletes the record; notes of the same text are kept once.
        ReadingMarks &marks = window->readWidget()->marks();
        BookMark &document = marks.noteDocument();
        document.removeEntry(marks.bookId(), marks.userId());
        ASSERT_EQ(document.save(), 0);
    }
}

TEST_F(MainWindowPdfMarksTest, AClickedNoteIsRecolouredOrGetsItsText)
{
    selectWord();
    window->markPdfSelection("#6BC468", QString());
    clickOnWord();
    window->markPdfSelection("#D74D1E", QString());
    QList<StoredNote> notes = notesOfPage(*window->readWidget(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].colour, "#D74D1E");
    EXPECT_EQ(notes[0].note, QString());

    clickOnWord();
    window->markPdfSelection("#D74D1E", QStringLiteral("补上的笔记"));
    notes = notesOfPage(*window->readWidget(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].note, QStringLiteral("补上的笔记"));
    EXPECT_EQ(notes[0].colour, "#D74D1E");
    QString text;
    clickOnWord();
    EXPECT_TRUE(window->noteTextAt(page, text));
    EXPECT_EQ(text, QStringLiteral("补上的笔记"));
}

TEST_F(MainWindowPdfMarksTest, NothingSelectedAndNoNoteHitWritesNoRecord)
{
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    window->selectionPoint(QPoint(3, 3), page);
    window->markPdfSelection("#6BC468", QStringLiteral("无处可放"));
    EXPECT_TRUE(notesOfPage(*window->readWidget(), 1).isEmpty());
    EXPECT_TRUE(page->marks().isEmpty());
}

TEST_F(MainWindowPdfMarksTest, SelectionPointAndNoteTextAnswerOnlyForPages)
{
    QObject other;
    EXPECT_EQ(window->selectionPoint(QPoint(5, 5), &other), QPoint(-1, -1));
    EXPECT_EQ(window->selectedPage(), nullptr);
    class Page *second = window->pdfPages()[1];
    const QPoint mapped = window->selectionPoint(QPoint(5, 7), second);
    EXPECT_EQ(window->selectedPage(), second);
    EXPECT_EQ(mapped, second->mapTo(window->pdfScrollArea(), QPoint(5, 7)));
    EXPECT_EQ(window->currentPageIndex(), 2);
    QString text = "unchanged";
    EXPECT_FALSE(window->noteTextAt(&other, text));
    EXPECT_FALSE(window->noteTextAt(page, text));
    EXPECT_EQ(text, "unchanged");

    // A plain underline has no note text to show.
    selectWord();
    window->markPdfSelection("#41A1D0", QString());
    clickOnWord();
    EXPECT_FALSE(window->noteTextAt(page, text));
}

TEST_F(MainWindowPdfMarksTest, ClearingHighlightsForgetsTheSelectedPage)
{
    window->setPageSearchHighlights(page, true, {page->charBoxes().at(0)});
    EXPECT_FALSE(page->searchBoxes().isEmpty());
    selectWord();
    window->clearPageHighlights();
    EXPECT_EQ(window->selectedPage(), nullptr);
    EXPECT_TRUE(page->searchBoxes().isEmpty());
    EXPECT_EQ(window->takeSelectedNote(), QString());
    window->markPdfSelection("#6BC468", QString());
    EXPECT_TRUE(notesOfPage(*window->readWidget(), 1).isEmpty());
}

} // namespace
