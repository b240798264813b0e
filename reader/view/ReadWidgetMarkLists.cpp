// The list panels of bookmarks and of underlines and notes: filling, going to an entry, and deleting a
// note (bookmarks are ReadingBookmarks').

#include "reader/data/Json.h"
#include "reader/view/MarkList.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingBookmarks.h"
#include "reader/view/ReadingSurface.h"

#include <QRegularExpression>

namespace
{

const QString kPosition = QStringLiteral("POSITION");
const QString kStart = QStringLiteral("START");
const QString kEnd = QStringLiteral("END");
const QString kNote = QStringLiteral("NOTE");
const QString kContent = QStringLiteral("CONTENT");
const QString kRuid = QStringLiteral("RUID");
const QString kCreateTime = QStringLiteral("CREATE_TIME");

} // namespace

void ReadWidget::fillMarkList(QList<QDomNamedNodeMap> &records, MarkList *panel, bool bookmarks, bool refill)
{
    records = m_marks.readRecords(bookmarks);
    if (!refill || !panel)
        return;
    panel->clear();
    static const QRegularExpression blanks(QStringLiteral("[ 　]"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]"));
    for (const QDomNamedNodeMap &record : records)
    {
        QString content = attributeValue(record, kContent);
        content.remove(blanks);
        content.remove(lineBreaks);
        panel->addItem(content, attributeValue(record, kCreateTime), attributeValue(record, kNote));
    }
}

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
    if (m_noteList && m_noteList->isVisible())
    {
        m_noteList->hide();
        return;
    }
    hidePanels();
    fillMarkList(m_pageNotes, m_noteList, false, true);
    showPanel(m_noteList);
}

void ReadWidget::on_note_itemSelect_slot(int row)
{
    goToRecord(false, row);
}

void ReadWidget::goToRecord(bool bookmarks, int row)
{
    emit signal_uncheckToolBar();
    const QList<QDomNamedNodeMap> records = m_marks.readRecords(bookmarks);
    // The panel may have been filled before a merge changed the records: a row past them goes nowhere.
    if (row < 0 || row >= records.size())
        return;
    m_surface->goToRecord(bookmarks, attributeValue(records[row], bookmarks ? kPosition : kStart));
}

void ReadWidget::on_note_itemDelete_slot(int row)
{
    if (row < 0 || row >= m_pageNotes.size())
        return;
    const QDomNamedNodeMap record = m_pageNotes[row];
    emit signal_uncheckToolBar();
    if (!attributeValue(record, kNote).isEmpty() &&
        !messageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("确定要删除这个笔记吗？"), true))
        return;
    if (m_bubble && m_bubble->isVisible())
        m_bubble->hide();
    const QString ruid = attributeValue(record, kRuid);
    if (!ruid.isEmpty())
        emit signal_deleteMark(ruid.toUtf8());
    if (!m_surface->removeNoteRecord(record))
        return;
    fillMarkList(m_pageNotes, m_noteList, false, true);
    if (m_noteList->count() == 0)
        m_noteList->hide();
    m_surface->redrawMarks();
}
