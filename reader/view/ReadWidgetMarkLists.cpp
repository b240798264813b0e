// The two mark features as the toolbar and the tests reach them through the view, and going to the
// place of a bookmark or note row.

#include "reader/data/DomDocument.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingNotes.h"
#include "reader/view/ReadingSurface.h"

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

void ReadWidget::goToRecord(bool bookmarks, int row)
{
    emit signal_uncheckToolBar();
    const QList<QDomNamedNodeMap> records = m_marks.readRecords(bookmarks);
    // The panel may have been filled before a merge changed the records: a row past them goes nowhere.
    if (row < 0 || row >= records.size())
        return;
    m_surface->goToRecord(bookmarks, attributeValue(records[row], bookmarks ? QStringLiteral("POSITION")
                                                                           : QStringLiteral("START")));
}
