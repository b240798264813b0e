// Marks of PDF books drawn on the page labels: the bookmark state and note rectangles of a page that
// receives content, the page's bookmark button, notes made from a page selection and search highlights.
#include "reader/shell/MainWindow.h"

#include "reader/view/Page.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/ReadWidget.h"

#include <QScrollBar>

// Marks are stored by page number from 1, labels by index from 0. It runs at every load of a
// visible page, so the old notes are cleared first; otherwise they would pile up on the label.
void MainWindow::paintPageMarks(int pageIndex, class Page *page)
{
    if (!m_readWidget || !page)
        return;
    const int number = pageIndex + 1;
    ReadingMarks &marks = m_readWidget->marks();
    page->setMarked(marks.isPdfPageMarked(number));
    page->clearNotes();
    for (const PdfNoteItem &item : marks.pdfNotesOfPage(number))
    {
        const pdfarea::NoteCorners corners = pdfarea::noteCorners(item.end.toMap());
        const QRectF drawn = page->addMark(item.color, corners.first, corners.second, item.note, item.content);
        // A note stored without corners gets its rectangle only by being drawn. That rectangle is
        // put into the marks together with the text.
        if (corners.first.isNull() && corners.second.isNull())
        {
            QVariantMap map = pdfarea::noteRectMap(drawn);
            map.insert(QStringLiteral("text"), item.content);
            marks.setPdfNoteText(number, map);
        }
    }
}

void MainWindow::on_marked_slot(bool marked, QString text)
{
    if (!m_readWidget)
        return;
    // The label is known only as the signal's sender, so this works only as a slot called by a
    // page. The bookmark takes the number from 1, the label text the index from 0.
    const int index = m_pdfPages.indexOf(qobject_cast<class Page *>(sender()));
    m_readWidget->marks().setPdfBookmark(marked, index + 1, markLabel(text, index));
    m_readWidget->uncheckToolBar();
    m_readWidget->hidePanels();
}

// Leaves the mark button on one page at most; a null page removes it from all of them.
void MainWindow::on_destoryButton_slot(class Page *keep)
{
    for (class Page *page : m_pdfPages)
        if (page != keep)
            page->removeMarkButton();
}

void MainWindow::unmarkPage(int pageIndex)
{
    // A negative index stands for the first page.
    const int index = pageIndex < 0 ? 0 : pageIndex;
    if (index < m_pdfPages.size())
        m_pdfPages[index]->setMarked(false);
}

void MainWindow::setPageSearchHighlights(class Page *page, bool visible, const QList<QRectF> &boxes)
{
    if (!page)
        return;
    page->setHighlightVisible(visible);
    page->setSearchHighlights(boxes);
    page->update();
}

void MainWindow::on_clearSearch_slot()
{
    deleteWaitBox();
    if (!m_scrollArea || m_pdfPages.isEmpty())
        return;
    // Only the page at the top edge of the viewport is cleared here; clearPageHighlights() goes
    // through all loaded pages.
    const int index = pageIndexAt(m_scrollArea->verticalScrollBar()->value());
    if (index < m_pdfPages.size())
        setPageSearchHighlights(m_pdfPages[index], true, {});
}

// Returns a page number from 1, as the marks use it, and 0 when no page is selected, because the
// search then gives -1.
int MainWindow::currentPageIndex() const
{
    return m_pdfPages.indexOf(m_selectedPage.data()) + 1;
}

// Marks the selection on the page last noted by selectionPoint(). The page decides whether a new
// note is made or one already there is changed, and reports it through existing; the stored marks
// then follow.
void MainWindow::markPdfSelection(const QString &colour, const QString &note)
{
    if (!m_selectedPage)
        return;
    QString content = m_selectedPage->selectedText();
    if (content.startsWith(QLatin1Char('\n')))
        content.remove(0, 1);
    bool existing = false;
    const QRectF rect = m_selectedPage->applyMark(colour, content, note, existing);
    // Nothing was marked (no fresh selection and no note under the pointer, or a selection wholly under
    // marks of the same colour): a record without a rectangle would be drawn again over the same text.
    if (m_readWidget && !rect.isNull())
    {
        QVariantMap map = pdfarea::noteRectMap(rect);
        const int number = currentPageIndex();
        ReadingMarks &marks = m_readWidget->marks();
        if (existing)
        {
            // An empty note is left out of the map, so a change of colour alone passes no note
            // text.
            if (!note.isEmpty())
                map.insert(QStringLiteral("note"), note);
            marks.setPdfNoteColor(number, map, colour);
        }
        else
        {
            marks.addPdfNote(number, map, note, colour, content);
        }
    }
    refreshPdfPages();
}

QString MainWindow::takeSelectedNote()
{
    return m_selectedPage ? m_selectedPage->removeCurrentNote() : QString();
}

// Besides converting the point, this remembers the page as the selected one, on which marking and
// note removal then work. A sender that is not a page gives (-1, -1) and leaves the selection as
// it was.
QPoint MainWindow::selectionPoint(const QPoint &point, QObject *sender)
{
    auto *page = qobject_cast<class Page *>(sender);
    if (!page)
        return QPoint(-1, -1);
    m_selectedPage = page;
    // mapTo() needs an ancestor of the page, so a page outside the scroll area keeps its own
    // coordinates.
    return m_scrollArea && m_scrollArea->isAncestorOf(page) ? page->mapTo(m_scrollArea, point) : point;
}

// The text is written only when a note that is not empty was found; otherwise the caller's string
// stays unchanged.
bool MainWindow::noteTextAt(QObject *sender, QString &text)
{
    auto *page = qobject_cast<class Page *>(sender);
    QString note;
    if (!page || !page->noteTextAt(note) || note.isEmpty())
        return false;
    text = note;
    return true;
}

void MainWindow::clearPageHighlights()
{
    m_selectedPage = nullptr;
    for (int index : m_renderedPages.pages())
        if (index >= 0 && index < m_pdfPages.size())
            setPageSearchHighlights(m_pdfPages[index], false, {});
}

class Page *MainWindow::selectedPage() const
{
    return m_selectedPage.data();
}
