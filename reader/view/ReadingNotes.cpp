/*
 * Keeps the mark records last read and uses them both for the list panel and for drawing on a QVBF
 * page. For a shown page, applyToPage() reads the records again, has the page script highlight the
 * part of each mark that falls on the page, then asks the script for the note rectangles and puts
 * an icon label at each one that matches a record. Rows of the panel are indexes into the same
 * records, so the list is refilled after a removal.
 */
#include "reader/view/ReadingNotes.h"

#include "reader/data/DomDocument.h"
#include "reader/view/MarkList.h"
#include "reader/view/MyWebView.h"
#include "reader/view/OutlineNote.h"
#include "reader/view/PageNoteRecords.h"
#include "reader/view/PageScript.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"

#include <QLabel>
#include <QWebFrame>

using namespace pagenotes;

ReadingNotes::ReadingNotes(ReadWidget &view) : QObject(&view), m_view(view)
{
    m_list = new MarkList(QStringLiteral("划线与笔记"), &view);
    m_list->hide();
    connect(m_list, &MarkList::signal_itemClicked, this, &ReadingNotes::goTo);
    connect(m_list, &MarkList::signal_itemDeleted, this, &ReadingNotes::remove);
}

void ReadingNotes::togglePanel()
{
    if (m_list->isVisible())
    {
        m_list->hide();
        return;
    }
    m_view.hidePanels();
    m_list->fill(reread());
    m_view.showPanel(m_list);
}

// The result refers to m_records itself, so the next call changes what an earlier caller still
// refers to.
const QList<QDomNamedNodeMap> &ReadingNotes::reread()
{
    m_records = m_view.marks().readRecords(false);
    return m_records;
}

void ReadingNotes::goTo(int row)
{
    m_view.goToRecord(false, row);
}

void ReadingNotes::remove(int row)
{
    // The row counts in the records as last read, which may have changed since the panel was
    // filled, so it is checked before use.
    if (row < 0 || row >= m_records.size())
        return;
    const QDomNamedNodeMap record = m_records[row];
    m_view.uncheckToolBar();
    // Only a mark with note text asks first; a bare underline goes at once.
    if (!attributeValue(record, kNote).isEmpty() && !m_view.messageBox(QMessageBox::Information, QStringLiteral("提示"),
                                                                       QStringLiteral("确定要删除这个笔记吗？"), true))
        return;
    if (OutlineNote *bubble = m_view.bubble(); bubble && bubble->isVisible())
        bubble->hide();
    const QString ruid = attributeValue(record, QStringLiteral("RUID"));
    if (!ruid.isEmpty())
        emit m_view.signal_deleteMark(ruid.toUtf8());
    // When the surface reports no removal, the list and the pages stay as they are.
    if (!m_view.surface().removeNoteRecord(record))
        return;
    m_list->fill(reread());
    if (m_list->count() == 0)
        m_list->hide();
    m_view.surface().redrawMarks();
}

void ReadingNotes::applyToPage(QWebFrame *frame, int column)
{
    if (!frame)
        return;
    auto *view = qobject_cast<MyWebView *>(frame->page() ? frame->page()->view() : nullptr);
    reread();
    // The column is added to the current page: with page 6 current, column 1 shows page 7. In a
    // two-column view the right-hand page may lie past the last one, and then nothing is drawn.
    const int page = m_view.currentPage() + column;
    const pagehtml::PageStarts &starts = m_view.pageStarts();
    if (page < 0 || page >= starts.size())
        return;
    const QPair<int, int> pageStart = starts[page];
    for (const QDomNamedNodeMap &record : m_records)
    {
        // A mark can run over several pages. It is cut to the span between this page's start and
        // end, and one with no part here gives no span and is skipped.
        const QPair<int, int> start = positionParts(attributeValue(record, kStart));
        const QPair<int, int> end = positionParts(attributeValue(record, kEnd));
        const std::optional<qvbfmarks::TextSpan> shown =
            qvbfmarks::clipToPage({start.first, start.second, end.first, end.second}, pageStart,
                                  m_view.columns().pageEndParagraph(), m_view.columns().pageEndLength());
        if (shown)
            highlight(view, *shown, record);
    }
    // Comes after the highlights, because the rectangles are read back from the page they were
    // drawn on.
    placeIcons(frame);
}

void ReadingNotes::highlight(MyWebView *view, const qvbfmarks::TextSpan &span, const QDomNamedNodeMap &record)
{
    const QVariantMap form = ReadingMarks::pageScriptForm(record, span.startParagraph, span.startCharacter,
                                                          span.endParagraph, span.endCharacter, m_view.fontClass());
    evaluate(view, pagescript::call(QStringLiteral("highlight"), {form}));
}

void ReadingNotes::placeIcons(QWebFrame *frame)
{
    const QList<qvbfmarks::NoteRect> rects =
        qvbfmarks::parseNoteRects(frame->evaluateJavaScript(QStringLiteral("getNoteRect()")).toString());
    for (const qvbfmarks::NoteRect &rect : rects)
    {
        // The paragraph is the part of the key before the underscore: "12_5" gives 12. A record
        // starting at "12_5" and ending at "11_9" is passed over below, since 11 is less than 12.
        const int keyParagraph = rect.key.split(QLatin1Char('_')).value(0).toInt();
        for (const QDomNamedNodeMap &record : m_records)
        {
            const QString start = attributeValue(record, kStart);
            const QString end = attributeValue(record, kEnd);
            const QString note = attributeValue(record, kNote);
            if (start != rect.key || !start.contains('_') || !end.contains('_') || note.isEmpty() ||
                positionParts(end).first < keyParagraph)
                continue;
            addIcon(rect, note, attributeValue(record, kColor), frame);
            // The first record that fits gives the icon, so one rectangle never gets two.
            break;
        }
    }
}

// True means the entry needs no place of its own in m_icons. The first known icon with the same
// key decides: while a note is being modified it takes the new text and keeps its old position;
// otherwise it counts as known only if its rectangle is unchanged.
bool ReadingNotes::rememberIcon(const NoteIcon &entry)
{
    for (NoteIcon &known : m_icons)
    {
        if (known.key != entry.key)
            continue;
        if (m_view.isModifyingNote())
        {
            known.note = entry.note;
            return true;
        }
        return known.top == entry.top && known.left == entry.left && known.bottom == entry.bottom &&
               known.right == entry.right && known.height == entry.height;
    }
    return false;
}

void ReadingNotes::addIcon(const qvbfmarks::NoteRect &rect, const QString &note, const QString &color, QWebFrame *frame)
{
    const NoteIcon entry{rect.top, rect.left, rect.bottom, rect.right, rect.height, note, rect.key};
    if (!rememberIcon(entry))
        m_icons.append(entry);
    // The label is made even for an icon already remembered, since m_icons holds only the data.
    // The page view is its parent and deletes it.
    QWidget *view = frame && frame->page() ? frame->page()->view() : nullptr;
    if (!view)
        return;
    auto *icon = new QLabel(view);
    // The colour without its "#" names the picture, so "#ff0000" would load note_ff0000.png.
    // remove() changes the string in place, hence the copy.
    icon->setStyleSheet(
        QStringLiteral("border-image:url(:/read/Resources/read/note_%1.png)").arg(QString(color).remove('#')));
    icon->setFixedSize(13, 13);
    icon->move(qvbfmarks::noteIconPosition(rect.right, rect.bottom, rect.height));
    icon->show();
    m_iconLabels.append(icon);
}

void ReadingNotes::clearIcons()
{
    m_icons.clear();
    // Only the pointers are dropped here. The labels belong to their page views, and a QPointer
    // turns null by itself when its label is deleted.
    m_iconLabels.clear();
}
