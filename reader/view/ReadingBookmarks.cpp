/*
 * Links the bookmark panel and the page columns' bookmark buttons to the marks held by the view.
 * Opening the panel or showing a page reads the records into m_records, and panel rows are used as
 * indexes into that list, so the two must be refreshed together. A click on a column button adds
 * or removes the mark at the start of that column's page, while deleting from the panel goes
 * through the view's reading surface.
 */
#include "reader/view/ReadingBookmarks.h"

#include "reader/engine/EbookLibrary.h"
#include "reader/view/MarkList.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"

#include <QToolButton>

namespace
{

const QString kPosition = QStringLiteral("POSITION");

} // namespace

ReadingBookmarks::ReadingBookmarks(ReadWidget &view) : QObject(&view), m_view(view)
{
    m_list = new MarkList(QStringLiteral("书签"), &view);
    m_list->hide();
    connect(m_list, &MarkList::signal_itemClicked, this, &ReadingBookmarks::goTo);
    connect(m_list, &MarkList::signal_itemDeleted, this, &ReadingBookmarks::remove);
}

ReadingBookmarks::~ReadingBookmarks()
{
    if (m_list)
        m_list->deleteLater();
}

void ReadingBookmarks::togglePanel()
{
    if (m_list->isVisible())
    {
        m_list->hide();
        return;
    }
    // Other panels are closed first, and the records are read again at each opening, so changes
    // made through the column buttons show up.
    m_view.hidePanels();
    refill();
    m_view.showPanel(m_list);
}

void ReadingBookmarks::refill()
{
    m_records = m_view.marks().readRecords(true);
    m_list->fill(m_records);
}

void ReadingBookmarks::refillAfterDelete()
{
    refill();
    if (m_list->count() == 0)
        m_list->hide();
}

// A column without a button is accepted and ignored. The column number is captured, so each button
// knows its page.
void ReadingBookmarks::watchButton(QToolButton *button, int column)
{
    if (button)
        connect(button, &QToolButton::clicked, this, [this, button, column] { toggleAtColumn(column, button); });
}

void ReadingBookmarks::setButtonMarked(int column, bool marked)
{
    QToolButton *button = m_view.columns().markButton(column);
    if (!button)
        return;
    button->setStyleSheet(marked ? QStringLiteral("border-image:url(:/read/Resources/read/marked.png)")
                                 : QStringLiteral("border-image:url(:/read/Resources/read/addmark.png)"));
    button->setFixedSize(22, 25);
    button->setChecked(marked);
}

void ReadingBookmarks::toggleAtColumn(int column, QToolButton *button)
{
    m_view.hidePanels();
    // With two pages shown and current page 10, column 1 stands for page 11; in single-page view
    // the column is ignored.
    const int page = m_view.currentPage() + (m_view.isDoublePage() ? column : 0);
    const BookPlace start = m_view.placeOfPage(page);
    // A checkable button flips before clicked is emitted, so checked means the user has just asked
    // for a bookmark.
    if (button->isChecked())
    {
        ReadingMarks::BookmarkPage marked;
        marked.pageIndex = m_view.currentPage() + (m_view.isDoublePage() && column > 0 ? column : 0);
        marked.lastPageParagraph = m_view.pageStarts().isEmpty() ? -1 : m_view.pageStarts().last().first;
        EbookLibrary *document = m_view.document();
        marked.paragraphText = [document](int index) { return document ? document->paragraphText(index) : QString(); };
        m_view.marks().addBookmark(start.paragraph, start.character, marked);
        button->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/marked.png);"));
        button->setFixedSize(17, 25);
    }
    else
    {
        BookMark &bookmarks = m_view.marks().bookmarkDocument();
        const QString ruid = bookmarks.removeRecordAt(m_view.bookId(), m_view.userId(), start.paragraph,
                                                      start.character, kPosition, m_view.columns().pageEndParagraph());
        // An empty id means there is no deletion to announce.
        if (!ruid.isEmpty())
            emit m_view.signal_deleteMark(ruid.toUtf8());
        bookmarks.save();
        button->setStyleSheet(QStringLiteral("border-image:url(:/read/Resources/read/addmark.png);"));
        button->setFixedSize(22, 25);
    }
    m_records = m_view.marks().bookmarkDocument().takeRecords(m_view.bookId(), m_view.userId(), true);
}

// Compares the stored positions with the page in this column. A state other than Marked or
// Unmarked leaves the button as it is.
void ReadingBookmarks::showOnPage(int column)
{
    m_records = m_view.marks().readRecords(true);
    QStringList positions;
    for (const QDomNamedNodeMap &record : m_records)
        positions.append(attributeValue(record, kPosition));
    const qvbfmarks::MarkButtonState state =
        qvbfmarks::bookmarkState(positions, m_view.currentPage() + column, m_view.pageCount(), m_view.isDoublePage(),
                                 m_view.pageStarts(), m_view.columns().pageEndParagraph());
    if (state == qvbfmarks::MarkButtonState::Marked)
        setButtonMarked(column, true);
    else if (state == qvbfmarks::MarkButtonState::Unmarked)
        setButtonMarked(column, false);
}

void ReadingBookmarks::goTo(int row)
{
    m_view.goToRecord(true, row);
}

void ReadingBookmarks::remove(int row)
{
    // The panel's row may no longer match a record, so it is checked before indexing.
    if (row < 0 || row >= m_records.size())
        return;
    // A copy: deleting refills the records the row came from.
    const QDomNamedNodeMap record = m_records[row];
    m_view.surface().deleteBookmark(record);
}
