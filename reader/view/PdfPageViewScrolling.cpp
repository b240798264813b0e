// Scrolling the paged view: which pages get content as the column moves, drawing them here or on the
// renderer's thread, resize and zoom, and the reading time counted per page turn.
#include "reader/view/PdfPageView.h"

#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/PageNavigation.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ToolBar.h"

#include <QScrollBar>

#include <cmath>

namespace
{

// The resident size above which unused heap memory is given back while pages are loaded.
constexpr uint64_t kTrimThreshold = 200000000;

} // namespace

void PdfPageView::releaseOldestPage()
{
    const int oldest = m_renderedPages.takeOldestOverLimit();
    if (oldest < 0 || oldest >= m_pages.size())
        return;
    if (m_renderer)
        m_renderer->cancel(oldest);
    m_pages[oldest]->releasePage();
}

// Gives the page its content: drawn here while the first screen of a book is shown, else on the
// renderer's thread, the pages in view before those drawn ahead. A page drawn ahead is loaded here only
// once its picture is in, so that turning to a page does no engine work for the pages after it.
void PdfPageView::requestPageImage(int pageIndex, bool ahead)
{
    Page *page = m_pages[pageIndex];
    if (ahead)
    {
        if (page->pageInfo() || !m_renderer || m_renderer->isPending(pageIndex))
            return;
        releaseOldestPage();
        m_renderedPages.add(pageIndex);
        m_renderer->request(pageIndex, pageIndex, page->scale(), false);
        return;
    }
    if (!page->pageInfo())
    {
        page->setPageInfo(m_document->page(pageIndex), m_renderInPlace);
        m_renderedPages.add(pageIndex);
    }
    if (page->pageInfo() && !page->hasContent() && m_renderer)
        m_renderer->request(pageIndex, pageIndex, page->scale(), true);
}

void PdfPageView::on_pageImage_slot(int pageIndex, QImage image)
{
    if (pageIndex < 0 || pageIndex >= m_pages.size() || !m_renderedPages.contains(pageIndex) || !m_document)
        return;
    Page *page = m_pages[pageIndex];
    if (!page->pageInfo())
    {
        // A page the renderer could not draw (damaged, or out of time) is not read here again: it is shown
        // as not drawable.
        page->setPageInfo(image.isNull() ? nullptr : m_document->page(pageIndex), false);
        if (!page->pageInfo())
            return;
    }
    page->showImage(std::move(image));
    if (page->pageInfo())
        paintPageMarks(pageIndex, page);
}

// The pages just below the viewport, and the row just above it, are drawn before they are scrolled to.
void PdfPageView::renderAhead(int lastShown)
{
    const int rowPages = isDouble() ? 2 : 1;
    const int last = std::min(static_cast<int>(m_pages.size()) - 1, lastShown + 2 * rowPages);
    for (int j = lastShown + 1; j <= last; ++j)
        requestPageImage(j, true);
    for (int j = std::max(0, m_currentPage - rowPages); j < m_currentPage; ++j)
        requestPageImage(j, true);
}

void PdfPageView::countReadingTime()
{
    if (!m_progressSynced)
        return;
    m_readingMs += static_cast<quint64>(ReadWidget::readingInterval(m_readingTimer.restart()));
}

quint64 PdfPageView::addReadingInterval()
{
    if (m_readingTimer.isValid())
        m_readingMs += static_cast<quint64>(ReadWidget::readingInterval(m_readingTimer.restart()));
    else
        m_readingTimer.start();
    return m_readingMs;
}

void PdfPageView::loadVisiblePages(int v)
{
    if (!m_scrollArea || m_pages.isEmpty())
        return;
    const bool doublePage = isDouble();
    const int viewport = m_scrollArea->viewport()->height();
    const int i0 = pageIndexAt(v);
    if (i0 >= 0 && i0 == m_totalPages - 1 && isLastPageOfBook(i0))
        emit signal_lastPageShown(i0);
    if (m_reader && m_totalPages > 0)
        m_reader->setReadProgress(PageNavigation(i0, m_totalPages, doublePage).progress());
    const int start = doublePage && i0 > 0 ? i0 - 1 : i0;
    const int contentHeight = m_content->height();
    int lastShown = -1;
    for (int j = start; j < m_pages.size(); ++j)
    {
        Page *page = m_pages[j];
        const int top = page->y();
        const int bottom = top + page->height();
        if (top == 0)
        {
            m_currentPage = std::min(start > 0 || v > 0 ? start + 1 : start, static_cast<int>(m_pages.size()) - 1);
            break;
        }
        const bool wanted = (top <= v && v <= bottom) || (v > bottom && bottom + viewport > contentHeight) ||
                            (top > v && top < v + viewport) || (doublePage && j % 2 == 1 && j < start + 2);
        if (!wanted)
        {
            if (top >= v + viewport)
                break;
            continue;
        }
        releaseOldestPage();
        if (m_trim)
            m_trim(kTrimThreshold);
        if (m_currentPage != j)
            countReadingTime();
        if (!(doublePage && j % 2 == 1))
            m_currentPage = j;
        lastShown = j;
        requestPageImage(j, false);
        page->setVisibleTop(v);
        if (page->pageInfo())
            paintPageMarks(j, page);
    }
    if (lastShown >= 0)
        renderAhead(lastShown);
    if (m_toolBar && m_currentPage < m_pages.size())
    {
        const Page *current = m_pages[m_currentPage];
        m_toolBar->setPageText(QString::number(
            pdfarea::currentPageNumber(m_currentPage, current->y(), current->height(), v, viewport, doublePage)));
    }
    m_relayoutPending = false;
}

void PdfPageView::on_wheel_slot(int value)
{
    if (m_relayoutPending || !m_scrollArea)
        return;
    if (m_reader)
    {
        m_reader->hideToast();
        if (m_zoomApplied)
            m_zoomApplied = false;
        else
            m_reader->hidePanels();
    }
    loadVisiblePages(value);
    if (m_reader)
        m_reader->setPosition(QString::number(m_currentPage));
}

void PdfPageView::on_wheelAtEnd_slot(bool up)
{
    if (!m_scrollArea || m_pages.isEmpty() || m_relayoutPending)
        return;
    if (up)
    {
        if (m_currentPage == 0)
            inform(QStringLiteral("首页"), QStringLiteral("已经到第一页！"));
        return;
    }
    // A book still missing pages has no last page yet: its bottom is only where the download stopped.
    if (m_bookPageCount <= 0 || m_bookPageCount <= m_pages.size())
        inform(QStringLiteral("尾页"), QStringLiteral("已经到最后一页！"));
}

void PdfPageView::on_resize_slot(QSize size)
{
    emit signal_waitDone();
    if (!m_scrollArea || !m_content || m_pages.isEmpty())
        return;
    m_viewportSize = size;
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // A narrower area (the search hits opened beside the pages, say) fits the pages anew, and a wider one
    // gives them their size back.
    if (m_relayoutPending || fitChangesWith(fittingAreaWidth()))
    {
        relayoutPages();
        m_relayoutPending = false;
    }
    // The page read before keeps its place at the top of the resized area, unless it is still in view
    // where the reader scrolled it (to a search hit, say).
    const int position = m_reader ? m_reader->position().toInt() : 0;
    if (position > 0 && pageIndexAt(bar->value()) != position)
    {
        const int y = pageOffset(position);
        if (y >= 0 && y != bar->value())
        {
            bar->setValue(y);
            if (bar->value() == y)
                return;
        }
    }
    loadVisiblePages(bar->value());
}

void PdfPageView::on_pageZoom_slot(uint)
{
    if (!m_scrollArea || m_pages.isEmpty())
        return;
    const int current = m_currentPage;
    m_relayoutPending = true;
    relayoutPages();
    const int y = std::max(pageOffset(current), 0);
    m_scrollArea->verticalScrollBar()->setValue(y);
    loadVisiblePages(y);
    if (m_reader)
        m_reader->setPosition(QString::number(current));
    m_zoomApplied = true;
}

void PdfPageView::refreshPages()
{
    if (!m_scrollArea)
        return;
    loadVisiblePages(m_scrollArea->verticalScrollBar()->value());
    if (m_currentPage < m_pages.size())
        m_pages[m_currentPage]->update();
}
