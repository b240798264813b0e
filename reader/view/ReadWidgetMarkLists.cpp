// The mark features and the selection bubble as the toolbar, the pages and the tests reach them through
// the view, and going to the place of a bookmark or note row.

#include "reader/data/DomDocument.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingBubble.h"
#include "reader/view/ReadingNotes.h"
#include "reader/view/ReadingSurface.h"

#include <QPushButton>

// Passes mark and selection requests from the view on to the objects that carry them out.
// m_bookmarks, m_notes and m_readingBubble are tested before each use, so without its object a
// slot does nothing and a query answers with a null pointer, an empty value or false. Going to a
// row takes another way: the records are read anew through m_marks, and the position string of the
// chosen one goes to m_surface.
void ReadWidget::on_mark_slot()
{
    if (m_bookmarks)
        m_bookmarks->togglePanel();
}

MarkList *ReadWidget::bookmarkList() const
{
    return m_bookmarks ? m_bookmarks->list() : nullptr;
}

QList<QDomNamedNodeMap> ReadWidget::bookmarkRecords() const
{
    return m_bookmarks ? m_bookmarks->records() : QList<QDomNamedNodeMap>();
}

void ReadWidget::on_note_slot()
{
    if (m_notes)
        m_notes->togglePanel();
}

MarkList *ReadWidget::noteList() const
{
    return m_notes ? m_notes->list() : nullptr;
}

QList<QDomNamedNodeMap> ReadWidget::pageNotes() const
{
    return m_notes ? m_notes->records() : QList<QDomNamedNodeMap>();
}

QList<ReadingNotes::NoteIcon> ReadWidget::noteIcons() const
{
    return m_notes ? m_notes->icons() : QList<ReadingNotes::NoteIcon>();
}

QList<QPointer<QLabel>> ReadWidget::noteIconLabels() const
{
    return m_notes ? m_notes->iconLabels() : QList<QPointer<QLabel>>();
}

// The row is an index into records read at this moment: with three records, rows 0 to 2 lead
// somewhere, while -1 or 3 only unchecks the toolbar.
void ReadWidget::goToRecord(bool bookmarks, int row)
{
    emit signal_uncheckToolBar();
    const QList<QDomNamedNodeMap> records = m_marks.readRecords(bookmarks);
    // The panel may have been filled before a merge changed the records: a row past them goes nowhere.
    if (row < 0 || row >= records.size())
        return;
    // Bookmarks and notes keep their place under different attribute names, so the flag that chose
    // the records must choose the name too.
    m_surface->goToRecord(bookmarks, attributeValue(records[row], bookmarks ? QStringLiteral("POSITION")
                                                                           : QStringLiteral("START")));
}

// sender() is known only while a signal is being delivered, so it is read here and passed on with
// the selection.
void ReadWidget::on_selection_slot(QString text, QPoint point, bool paragraphStart)
{
    if (m_readingBubble)
        m_readingBubble->select(text, point, paragraphStart, sender());
}

OutlineNote *ReadWidget::bubble() const
{
    return m_readingBubble ? m_readingBubble->widget() : nullptr;
}

QString ReadWidget::selectedText() const
{
    return m_readingBubble ? m_readingBubble->selectedText() : QString();
}

QString ReadWidget::currentNoteColor() const
{
    return m_readingBubble ? m_readingBubble->noteColor() : QString();
}

QPoint ReadWidget::selectionPoint() const
{
    return m_readingBubble ? m_readingBubble->selectionPoint() : QPoint();
}

bool ReadWidget::isModifyingNote() const
{
    return m_readingBubble && m_readingBubble->isModifying();
}

// A hidden side bar adds nothing, but the toggle counts whether visible or not. A toggle of 20 and
// an open side bar of 300 give 320.
int ReadWidget::widthLeftOfPageArea() const
{
    int offset = m_sideToggle ? m_sideToggle->width() : 0;
    if (m_sideBar && m_sideBar->isVisible())
        offset += m_sideBar->width();
    return offset;
}
