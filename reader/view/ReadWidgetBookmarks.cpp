// Bookmarks of a QVBF book (the add-bookmark button of each page column) and the two list panels of
// bookmarks and of underlines and notes: filling, going to an entry and deleting one.

#include "reader/data/Json.h"
#include "reader/engine/EbookLibrary.h"
#include "reader/view/MarkList.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PdfMarkHost.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"

#include <QRegularExpression>
#include <QToolButton>

namespace
{

// Keeps each page column's bookmark button and the two list panels in step with the records held
// in m_marks. A click on a button adds or removes the record at the start of that column's page,
// and applyBookmarkToPage works the other way, setting the button from the stored records. The
// panels are filled from m_bookmarkRecords and m_pageNotes, and the delete slots use a panel row
// as an index into those same lists, so list and panel must be refilled together. Going to an
// entry or deleting one ends in m_surface, which does the part that depends on the book's format.
const QString kPosition = QStringLiteral("POSITION");
const QString kStart = QStringLiteral("START");
const QString kEnd = QStringLiteral("END");
const QString kNote = QStringLiteral("NOTE");
const QString kContent = QStringLiteral("CONTENT");
const QString kRuid = QStringLiteral("RUID");
const QString kCreateTime = QStringLiteral("CREATE_TIME");

// A column without a button is passed over, so callers need not check what markButton returned.
void setButtonLook(QToolButton *button, bool marked, const QString &style, int width)
{
    if (!button)
        return;
    button->setStyleSheet(style);
    button->setFixedSize(width, 25);
    // In Qt, setChecked emits toggled but not clicked, so setting the state here does not count as
    // a user's click.
    button->setChecked(marked);
}

} // namespace

void ReadWidget::checkMarkButton(int column)
{
    setButtonLook(markButton(column), true, QStringLiteral("border-image:url(:/read/Resources/read/marked.png)"), 22);
}

void ReadWidget::uncheckMarkButton(int column)
{
    setButtonLook(markButton(column), false, QStringLiteral("border-image:url(:/read/Resources/read/addmark.png)"), 22);
}

// The button's checked state has already changed when this runs: checked means add a bookmark,
// unchecked means remove the one there.
void ReadWidget::on_marked_slot()
{
    hidePanels();
    int column = -1;
    for (int i = 0; i < 2; ++i)
        if (sender() && sender() == markButton(i))
            column = i;
    // In double page mode the second column shows the page after m_currentPage: with m_currentPage
    // 6, column 1 gives page 7. A sender that is neither mark button leaves column at -1 and asks
    // for page -1, which is not laid out, so the place is the book's start.
    const BookPlace start = placeOfPage(column >= 0 ? m_currentPage + (m_doublePage ? column : 0) : -1);
    const int paragraph = start.paragraph;
    const int character = start.character;
    auto *button = qobject_cast<QToolButton *>(sender());
    if (button && button->isChecked())
    {
        ReadingMarks::BookmarkPage page;
        page.pageIndex = m_currentPage + (m_doublePage && column > 0 ? column : 0);
        // With no pages laid out there is no last page, and -1 stands for that.
        page.lastPageParagraph = m_pageStarts.isEmpty() ? -1 : m_pageStarts.last().first;
        EbookLibrary *document = m_document;
        page.paragraphText = [document](int index) { return document ? document->paragraphText(index) : QString(); };
        m_marks.addBookmark(paragraph, character, page);
        button->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/marked.png);"));
        button->setFixedSize(17, 25);
    }
    else if (button)
    {
        BookMark &bookmarks = m_marks.bookmarkDocument();
        // The returned RUID names the removed record to listeners of signal_deleteMark; an empty
        // one is not announced, but the bookmarks are saved either way.
        const QString ruid =
            bookmarks.removeRecordAt(m_bookId, m_userId, paragraph, character, kPosition, m_pageEndParagraph);
        if (!ruid.isEmpty())
            emit signal_deleteMark(ruid.toUtf8());
        bookmarks.save();
        button->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/addmark.png);"));
        button->setFixedSize(22, 25);
    }
    m_bookmarkRecords = m_marks.bookmarkDocument().takeRecords(m_bookId, m_userId, true);
}

// Reads the records afresh, then compares their positions with the page in this column. A state
// other than Marked or Unmarked leaves the button as it was.
void ReadWidget::applyBookmarkToPage(int column)
{
    m_bookmarkRecords = m_marks.readRecords(true);
    QStringList positions;
    for (const QDomNamedNodeMap &record : m_bookmarkRecords)
        positions.append(attributeValue(record, kPosition));
    const qvbfmarks::MarkButtonState state = qvbfmarks::bookmarkState(positions, m_currentPage + column, m_pageCount,
                                                                      m_doublePage, m_pageStarts, m_pageEndParagraph);
    if (state == qvbfmarks::MarkButtonState::Marked)
        checkMarkButton(column);
    else if (state == qvbfmarks::MarkButtonState::Unmarked)
        uncheckMarkButton(column);
}

// The records are renewed even when the panel is not refilled or is null. One item is added per
// record in the same order, so row n of the panel is records[n]; skipping or sorting items here
// would make the delete slots act on the wrong record.
void ReadWidget::fillMarkList(QList<QDomNamedNodeMap> &records, MarkList *panel, bool bookmarks, bool refill)
{
    records = m_marks.readRecords(bookmarks);
    if (!refill || !panel)
        return;
    panel->clear();
    // Ordinary and full-width spaces go, then line breaks, so an excerpt such as "a b", a line
    // break and "c" is listed as "abc". The note text is passed on unchanged.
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

// Works as a switch: if the list is already open it is closed and nothing is read, otherwise it is
// refilled before it is shown.
void ReadWidget::on_mark_slot()
{
    if (m_bookmarkList && m_bookmarkList->isVisible())
    {
        m_bookmarkList->hide();
        return;
    }
    hidePanels();
    fillMarkList(m_bookmarkRecords, m_bookmarkList, true, true);
    showPanel(m_bookmarkList);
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

void ReadWidget::on_mark_itemSelect_slot(int row)
{
    goToRecord(true, row);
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
    // A bookmark keeps its place under POSITION, an underline or note under START.
    m_surface->goToRecord(bookmarks, attributeValue(records[row], bookmarks ? kPosition : kStart));
}

void ReadWidget::on_mark_itemDelete_slot(int row)
{
    // The row is checked against the list the panel was filled from, not against freshly read
    // records as goToRecord does.
    if (row < 0 || row >= m_bookmarkRecords.size())
        return;
    // A copy: deleting refills the records the row came from.
    const QDomNamedNodeMap record = m_bookmarkRecords[row];
    m_surface->deleteBookmark(record);
}

void ReadWidget::on_note_itemDelete_slot(int row)
{
    if (row < 0 || row >= m_pageNotes.size())
        return;
    const QDomNamedNodeMap record = m_pageNotes[row];
    emit signal_uncheckToolBar();
    // Only a record with note text asks first; a plain underline is deleted at once. Cancelling
    // leaves the record and the list untouched.
    if (!attributeValue(record, kNote).isEmpty() &&
        !messageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("确定要删除这个笔记吗？"), true))
        return;
    if (m_bubble && m_bubble->isVisible())
        m_bubble->hide();
    const QString ruid = attributeValue(record, kRuid);
    if (!ruid.isEmpty())
        emit signal_deleteMark(ruid.toUtf8());
    // When the surface reports that nothing was removed, the list and the drawn marks stay as they
    // are.
    if (!m_surface->removeNoteRecord(record))
        return;
    // The refill must come before the count, which then tells whether the last entry is gone and
    // the panel can close.
    fillMarkList(m_pageNotes, m_noteList, false, true);
    if (m_noteList->count() == 0)
        m_noteList->hide();
    m_surface->redrawMarks();
}
