/*
 * Turns a selection, a tap on a mark or a choice in a side panel into changes of the bubble, the
 * page and the stored notes. A selection comes first: select() keeps the text and opens the
 * bubble, and the underline, colour and delete actions then work on what it left in the view.
 * Deleting a selected note takes it off the page first, since the text returned is what finds its
 * record. The page index counts from zero and is raised by one where a page number is needed.
 */
#include "reader/view/PdfReadingSurface.h"

#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/view/Catalog.h"
#include "reader/view/MarkList.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingBubble.h"
#include "reader/view/ReadingSearch.h"

#include <QPushButton>

namespace
{

// The record field by which deleteSelectedNote() finds the note to remove.
const QString kContent = QStringLiteral("CONTENT");

} // namespace

const BookDocument *PdfReadingSurface::book() const
{
    return m_view.pagedBook();
}

std::optional<QString> PdfReadingSurface::copiedText(const QString &selected, bool paragraphStart) const
{
    // Text the page could not decode comes out as question marks: copying it would only mislead.
    QString text = selected.trimmed();
    // Three question marks in a row are needed to refuse the copy, so an ordinary question still
    // goes through. Text of spaces alone is refused too.
    if (text.isEmpty() || text.contains(QStringLiteral("???")))
        return std::nullopt;
    // Each further line gets an indent of two full-width spaces; the first gets it only if the
    // selection starts a paragraph. "A\nB" taken from the middle of a paragraph leaves A as it is
    // and indents B.
    text.replace(QStringLiteral("\n"), QStringLiteral("\n　　"));
    if (paragraphStart)
        text.prepend(QStringLiteral("　　"));
    return text;
}

void PdfReadingSurface::underlineSelection()
{
    // One button both sets and removes the underline. select() marks the bubble as underlined when
    // it was opened without selected text, that is, on an existing mark.
    if (m_view.bubble()->isUnderlined())
        deleteSelectedNote();
    else
        m_view.readingBubble()->underlineWithCurrentColor(QString());
}

void PdfReadingSurface::colourSelection(const QString &colour, const QString &note)
{
    ReadingBubble *bubble = m_view.readingBubble();
    if (m_view.pdfMarkHost())
    {
        const PdfMarkWrite written = m_view.pdfMarkHost()->markPdfSelection(colour, note);
        // If the mark could not be saved, a typed note is handed to the bubble with its start and
        // end so the words are not lost; a plain underline has none to keep.
        if (!written.saved && !note.isEmpty())
            bubble->keepNoteUntilSaved(written.start, written.end);
    }
    bubble->m_noteColor = colour;
}

QPoint PdfReadingSurface::bubbleOrigin() const
{
    return m_view.bubble()->anchor();
}

void PdfReadingSurface::submitNote(const QString &text)
{
    m_view.readingBubble()->underlineWithCurrentColor(text);
}

void PdfReadingSurface::deleteBubbleNote()
{
    // Hidden before the question, so it stays closed even when the reader decides to keep the
    // note.
    m_view.bubble()->hide();
    if (m_view.messageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("确定要删除这个笔记吗？"),
                          true))
        deleteSelectedNote();
}

// The key "12" shows the same page either way: as a bookmark it is passed on as number 12, as a
// note it becomes index 11.
void PdfReadingSurface::goToRecord(bool bookmarks, const QString &key)
{
    PdfMarkHost *marks = m_view.pdfMarkHost();
    if (!marks)
        return;
    // A bookmark keeps the page number, a note the page's index counted from one.
    if (bookmarks)
        marks->goToPageNumber(key.toInt());
    else
        marks->goToPageIndex(key.toInt() - 1);
}

void PdfReadingSurface::deleteBookmark(const QDomNamedNodeMap &record)
{
    const int page = attributeValue(record, QStringLiteral("POSITION")).toInt();
    const QString ruid = m_view.marks().setPdfBookmark(false, page, QString());
    // The deletion is announced only when removing the bookmark returned an id, as there is
    // otherwise nothing to name in the signal.
    if (!ruid.isEmpty())
        emit m_view.signal_deleteMark(ruid.toUtf8());
    if (m_view.bookmarks())
        m_view.bookmarks()->refill();
    if (m_view.pdfMarkHost())
        m_view.pdfMarkHost()->unmarkPage(page - 1);
}

bool PdfReadingSurface::removeNoteRecord(const QDomNamedNodeMap &record)
{
    // The END attribute holds JSON, not a plain position. The page is kept apart in START and has
    // to be added to the map before the record can be looked up by page.
    QVariantMap mark = parseJson(attributeValue(record, QStringLiteral("END"))).toMap();
    mark.insert(QStringLiteral("page"), attributeValue(record, QStringLiteral("START")));
    ReadingMarks &marks = m_view.marks();
    marks.noteDocument().removeRecordByPage(marks.bookId(), marks.userId(), mark, false);
    return true;
}

void PdfReadingSurface::redrawMarks()
{
    emit m_view.signal_refreshPdfPages();
}

void PdfReadingSurface::offerLastPosition(bool marksChanged)
{
    // The PDF area offers the page read elsewhere itself once its pages are made.
    if (marksChanged)
        redrawMarks();
}

void PdfReadingSurface::turnPage(PageCommand command)
{
    // The PDF area turns its own pages; the view only tells the page field where the book stands.
    if (command != PageCommand::Next)
        emit m_view.signal_page(m_view.currentPage() + 1);
}

void PdfReadingSurface::goToContentsEntry(const Contents::CONTENTS &entry)
{
    // An entry whose page is missing or not a number reads as 0, and the signal then carries 1 so
    // that the book opens at its first page.
    m_view.setCurrentPage(entry.pageno.toInt());
    emit m_view.signal_page(m_view.currentPage() == 0 ? 1 : m_view.currentPage());
}

void PdfReadingSurface::goToSearchResult()
{
    const int page = m_view.currentPage();
    QList<QRectF> boxes;
    const QList<SEARCHINFO> &results = m_view.search()->results();
    for (const SEARCHINFO &result : results)
        if (result.page == page)
            boxes << result.rects;
    // The order matters: the page is turned first, then all its hits are highlighted, and the
    // chosen hit is shown last so that the page turn does not override its scroll position. For
    // index 4 the first signal carries 5, the others 4.
    emit m_view.signal_page(page + 1);
    emit m_view.signal_pageSearchHighlights(page, boxes);
    const int chosen = m_view.search()->chosenHit();
    // Without a valid chosen hit, or with one that has no boxes, the page is still shown and
    // highlighted, only not scrolled to a hit.
    if (chosen >= 0 && chosen < results.size() && !results[chosen].rects.isEmpty())
        emit m_view.signal_showSearchHit(page, results[chosen].rects.first());
}

void PdfReadingSurface::markCatalogPlace(class Catalog &catalog) const
{
    // The stored position is an index, so "0" marks page 1, and so does an empty position.
    catalog.markPlace(m_view.position().toInt() + 1, false);
}

void PdfReadingSurface::searchStarted()
{
    // Every hit is searched with its boxes, which takes long enough to show a wait.
    emit m_view.signal_searching(true);
}

void PdfReadingSurface::searchFoundNothing()
{
    emit m_view.signal_clearSearch();
}

void PdfReadingSurface::changeTextSize(int index)
{
    emit m_view.signal_pageZoom(static_cast<uint>(index));
}

void PdfReadingSurface::showSideBar()
{
    ReadWidget &reader = m_view;
    if (reader.windowNormal())
    {
        reader.setSideBarVisible(true);
        reader.setSideBarShown(true);
    }
    else
    {
        reader.setSideBarVisible(reader.sideBarShown());
        reader.setSideToggleChecked(!reader.sideBarShown());
    }
}

void PdfReadingSurface::select(const QString &text, QPoint point, bool paragraphStart, QObject *page)
{
    ReadWidget &reader = m_view;
    // The PDF area finds and draws its own underlines; the view keeps what a copy needs and opens the bubble.
    emit reader.signal_uncheckToolBar();
    // The point (-1, -1) stands for no selection: highlights are cleared and no bubble opens.
    if (point == QPoint(-1, -1))
    {
        if (reader.pdfMarkHost())
            reader.pdfMarkHost()->clearPageHighlights();
        return;
    }
    // Empty text, from a tap on an existing mark, leaves the previous selection in place. Repeated
    // text changes nothing, so its first paragraphStart is kept.
    if (!text.isEmpty() && text != reader.readingBubble()->m_lastSelection)
    {
        reader.readingBubble()->m_lastSelection = text;
        reader.readingBubble()->m_selectedText = text;
        reader.readingBubble()->m_paragraphStart = paragraphStart;
    }
    if (!reader.pdfMarkHost())
        return;
    const QPoint anchor = reader.pdfMarkHost()->selectionPoint(point, page);
    reader.bubble()->setAnchor(anchor.x(), anchor.y());
    reader.bubble()->setUnderlined(text.isEmpty());
    QString note;
    // The note is looked up before the arrow is chosen, because a bubble with a note is larger and
    // may have to open on another side.
    const int mode = reader.pdfMarkHost()->noteTextAt(page, note) ? 1 : 0;
    if (mode == 1)
        reader.bubble()->setText(note);
    const int arrow = reader.readingBubble()->arrowFor(anchor, mode);
    reader.bubble()->setMode(mode, arrow);
    // The widths 437 and 317 are also those bubbleMode() gives for modes 1 and 0; if they differ,
    // the arrow is chosen for a bubble of another size than the one placed.
    if (mode == 1)
        reader.readingBubble()->place(arrow, anchor.x(), anchor.y(), 437, 140, 28, 15);
    else
        reader.readingBubble()->place(arrow, anchor.x(), anchor.y(), 317, 111, 28, 15);
    reader.bubble()->show();
    reader.bubble()->raise();
}

void PdfReadingSurface::deleteSelectedNote()
{
    ReadWidget &reader = m_view;
    const QString content = reader.pdfMarkHost() ? reader.pdfMarkHost()->takeSelectedNote() : QString();
    // Nothing was taken off the page, so the book's notes must stay as they are.
    if (content.isEmpty())
        return;
    BookMark &notes = reader.marks().noteDocument();
    // The records are filed under the marks' own book id (a local book has none; the view shows its name).
    const QString ruid = notes.removeRecordBy(reader.marks().bookId(), reader.marks().userId(), content, kContent);
    notes.save();
    if (!ruid.isEmpty())
        emit reader.signal_deleteMark(ruid.toUtf8());
}
