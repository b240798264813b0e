// Marks drawn on the paged view's pages: the bookmark state and note rectangles of a page that receives
// content, the page's bookmark button, notes made from a page selection, search highlights, and the
// page pictures copied or saved from a page's context menu.
#include "reader/view/PdfPageView.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/data/Json.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/ReadWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

namespace
{

// An empty box list removes the search boxes of a page, while visible is passed on separately.
void highlight(Page *page, bool visible, const QList<QRectF> &boxes)
{
    if (!page)
        return;
    page->setHighlightVisible(visible);
    page->setSearchHighlights(boxes);
    page->update();
}

} // namespace

void PdfPageView::paintPageMarks(int pageIndex, Page *page)
{
    if (!m_reader || !page)
        return;
    // Marks are stored under 1-based page numbers, labels under 0-based indexes.
    const int number = pageIndex + 1;
    ReadingMarks &marks = m_reader->marks();
    page->setMarked(marks.isPdfPageMarked(number));
    // Without this, painting the same page again would stack a second copy of each note.
    page->clearNotes();
    for (const PdfNoteItem &item : marks.pdfNotesOfPage(number))
    {
        const pdfarea::NoteCorners corners = pdfarea::noteCorners(item.end.toMap());
        const QRectF drawn = page->addMark(item.color, corners.first, corners.second, item.note, item.content);
        // Both corners at (0, 0) mean the record carries no usable rectangle, for instance because
        // its keys are missing. The rectangle addMark() returned is then written back with the
        // note's text, so the record has coordinates from now on.
        if (corners.first.isNull() && corners.second.isNull())
        {
            QVariantMap map = pdfarea::noteRectMap(drawn);
            map.insert(QStringLiteral("text"), item.content);
            marks.setPdfNoteText(number, map);
        }
    }
}

// Finds the page through sender(), so it works only as a slot of a page's signal, not as a direct
// call.
void PdfPageView::on_marked_slot(bool marked, QString text)
{
    if (!m_reader)
        return;
    const int index = m_pages.indexOf(qobject_cast<Page *>(sender()));
    m_reader->marks().setPdfBookmark(marked, index + 1, markLabel(text, index));
    m_reader->uncheckToolBar();
    m_reader->hidePanels();
}

// Leaves at most the given page with a mark button; a null argument clears the button from all
// pages.
void PdfPageView::on_destoryButton_slot(Page *keep)
{
    for (Page *page : m_pages)
        if (page != keep)
            page->removeMarkButton();
}

void PdfPageView::unmarkPage(int pageIndex)
{
    // A negative index stands for the first page; one past the end is ignored.
    const int index = pageIndex < 0 ? 0 : pageIndex;
    if (index < m_pages.size())
        m_pages[index]->setMarked(false);
}

void PdfPageView::setPageSearchHighlights(int pageIndex, const QList<QRectF> &boxes)
{
    if (pageIndex >= 0 && pageIndex < m_pages.size())
        highlight(m_pages[pageIndex], true, boxes);
}

void PdfPageView::clearSearchHighlight()
{
    if (!m_scrollArea || m_pages.isEmpty())
        return;
    // Clears just the page at the current scroll value. pageIndexAt() gives 0 when no page
    // matches, so the first page is cleared then.
    const int index = pageIndexAt(m_scrollArea->verticalScrollBar()->value());
    if (index < m_pages.size())
        highlight(m_pages[index], true, {});
}

int PdfPageView::selectedPageNumber() const
{
    // indexOf() gives -1 for a missing or deleted selection, which becomes 0; index 4 becomes page
    // 5.
    return m_pages.indexOf(m_selectedPage.data()) + 1;
}

// Works on the page last chosen by selectionPoint(). start and end are filled only for a new note;
// after a recolouring, or when nothing was marked, they stay empty and saved stays true.
PdfMarkWrite PdfPageView::markPdfSelection(const QString &colour, const QString &note)
{
    PdfMarkWrite written;
    if (!m_selectedPage)
        return written;
    QString content = m_selectedPage->selectedText();
    // Removes a single leading line break; a second one would stay in the text.
    if (content.startsWith(QLatin1Char('\n')))
        content.remove(0, 1);
    bool existing = false;
    const QRectF rect = m_selectedPage->applyMark(colour, content, note, existing);
    // Nothing was marked (no fresh selection and no note under the pointer, or a selection wholly under
    // marks of the same colour): a record without a rectangle would be drawn again over the same text.
    if (m_reader && !rect.isNull())
    {
        QVariantMap map = pdfarea::noteRectMap(rect);
        const int number = selectedPageNumber();
        ReadingMarks &marks = m_reader->marks();
        if (existing)
        {
            // An empty note is left out of the map, so a plain colour change carries no note text.
            if (!note.isEmpty())
                map.insert(QStringLiteral("note"), note);
            marks.setPdfNoteColor(number, map, colour);
        }
        else
        {
            written.start = QString::number(number);
            written.end = QString::fromUtf8(serializeJson(map));
            // addPdfNote() reports success as 0.
            written.saved = marks.addPdfNote(number, map, note, colour, content) == 0;
        }
    }
    refreshPages();
    return written;
}

QString PdfPageView::takeSelectedNote()
{
    return m_selectedPage ? m_selectedPage->removeCurrentNote() : QString();
}

// Besides mapping the point, this selects the page that later mark and note calls act on. mapTo()
// needs a real ancestor, so a page outside the area gets its point back unmapped.
QPoint PdfPageView::selectionPoint(const QPoint &point, QObject *sender)
{
    auto *page = qobject_cast<Page *>(sender);
    if (!page)
        return QPoint(-1, -1);
    m_selectedPage = page;
    return m_scrollArea && m_scrollArea->isAncestorOf(page) ? page->mapTo(m_scrollArea, point) : point;
}

// An empty note counts as none, and text is written only when the result is true.
bool PdfPageView::noteTextAt(QObject *sender, QString &text)
{
    auto *page = qobject_cast<Page *>(sender);
    QString note;
    if (!page || !page->noteTextAt(note) || note.isEmpty())
        return false;
    text = note;
    return true;
}

// Visits only the pages listed as rendered. Forgetting the selection also makes markPdfSelection()
// and takeSelectedNote() do nothing until a page is selected again.
void PdfPageView::clearPageHighlights()
{
    m_selectedPage = nullptr;
    for (int index : m_renderedPages.pages())
        if (index >= 0 && index < m_pages.size())
            highlight(m_pages[index], false, {});
}

Page *PdfPageView::selectedPage() const
{
    return m_selectedPage.data();
}

void PdfPageView::on_grapPic_slot(QPixmap picture)
{
    if (picture.isNull())
        return;
    QApplication::clipboard()->setPixmap(picture);
    if (m_reader)
        m_reader->showToast(QStringLiteral("图片已复制"));
}

void PdfPageView::on_savePic_slot(QPixmap picture)
{
    if (picture.isNull() || !m_reader)
        return;
    const QString fileName = m_reader->askPictureFileName();
    // An empty name ends the save without a message.
    if (fileName.isEmpty())
        return;
    // Success is silent; only a failed write reaches the warning below.
    if (picture.save(fileName, "JPG"))
        return;
    Prompt prompt;
    prompt.parent = m_dialogParent;
    prompt.icon = QMessageBox::Warning;
    prompt.title = QStringLiteral("错误");
    prompt.text = QStringLiteral("图片无法保存：%1").arg(fileName);
    ReaderPrompter::current().ask(prompt);
}
