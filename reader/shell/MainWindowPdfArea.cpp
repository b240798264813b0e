// The PDF reading area: one fixed-size label per page in a scroll column, content only for the pages in
// view and their neighbours (about ten at once), drawn on the renderer's thread, zoom, resize and
// page-mode relayout, reading time per page turn, and the toolbar's navigation.
#include "reader/shell/MainWindow.h"

#include "reader/engine/EbookLibrary.h"
#include "reader/engine/PdfPage.h"
#include "reader/engine/PdfPageRenderer.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/Page.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/SwitchLayout.h"
#include "reader/view/ToolBar.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// Without a reading widget the layout counts as single-page, so callers need no null check of
// their own.
bool isDouble(const ReadWidget *view)
{
    return view && view->isDoublePage();
}

// The resident size above which unused heap memory is given back while pages are loaded.
constexpr uint64_t kTrimThreshold = 200000000;

} // namespace

// Builds an empty area. The old one is released first, because the members set here are its only
// handles; labels follow in createPdfPages(), and attachPdfArea() puts the area into the reading
// widget.
void MainWindow::createPdfArea()
{
    releasePdfPages();
    m_scrollArea = new MyScrollArea;
    // relayoutPdfPages() sizes the content widget itself from the page sizes; a resizable area
    // would stretch it to the viewport.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setAlignment(Qt::AlignHCenter);
    m_scrollArea->setStyleSheet(QStringLiteral("background:#e8e8e8"));
    m_pdfContent = new QWidget;
    m_pdfLayout = new SwitchLayout(pdfarea::kMargin, pdfarea::kSpacing, pdfarea::kSpacing, m_pdfContent);
    m_pdfLayout->setDoublePage(isDouble(m_readWidget));
    m_scrollArea->setWidget(m_pdfContent);
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::on_wheel_slot);
    connect(m_scrollArea, &MyScrollArea::signal_resize, this, &MainWindow::on_resize_slot);
    connect(m_scrollArea, &MyScrollArea::signal_wheelAtEnd, this, &MainWindow::on_wheelAtEnd_slot);
    m_pdfAreaExists = true;
    m_pdfReadingMs = 0;
}

// Opens a book in one of two ways. A plain file is opened here and now as one document; otherwise
// the loader works from the reading widget's document and the rest happens when it reports back.
// Both ways end in createPdfPages() and then attachPdfArea().
void MainWindow::loadPdfDocument(const QString &path, bool plainFile)
{
    if (plainFile)
    {
        QString error;
        std::unique_ptr<PdfDocument> document = PdfDocument::openFile(path, &error);
        // One document counts as 1 and a failure as 0, which makes on_finishLoad_slot() show the
        // error and leave the book.
        on_finishLoad_slot(document != nullptr, document ? 1 : 0);
        if (!document)
            return;
        m_pdfDocuments.push_back(std::move(document));
        createPdfPages();
        attachPdfArea();
        return;
    }
    if (!m_readWidget || !m_readWidget->document())
        return;
    m_pdfLoader = std::make_unique<CLoadDocument>();
    m_pdfLoader->setLibrary(m_readWidget->document());
    connect(m_pdfLoader.get(), &CLoadDocument::signal_finished, this, [this](bool loaded, int count) {
        on_finishLoad_slot(loaded, count);
        // The slot above may have left the book, and clearPdfDocuments() empties m_pdfLoader, so
        // the pointer is tested again before its parts are read.
        if (!loaded || !m_pdfLoader)
            return;
        const LoadedParts parts = m_pdfLoader->parts();
        for (int i = 0; i < parts.count; ++i)
        {
            std::unique_ptr<PdfDocument> document = PdfDocument::openMemory(
                reinterpret_cast<const unsigned char *>(parts.buffers[i]), static_cast<size_t>(parts.lengths[i]));
            // A part that does not open is passed over; the pages of the others are still shown.
            if (document)
                m_pdfDocuments.push_back(std::move(document));
        }
        const int created = createPdfPages();
        int total = m_currentRecord.value("totalpagecount").toInt();
        // Without a recorded page count the pages made are the total. With 300 recorded and 120
        // made, the smaller number, 120, becomes m_pdfTotalPages below, so navigation stays within
        // existing labels.
        if (total < 1)
            total = created;
        if (m_currentRecord.value("totalpagecount").toInt() == created && m_currentRecord.value("downloadall") != "true")
            setRecordAttribute("downloadall", "true");
        m_pdfTotalPages = std::min(total, created);
        attachPdfArea();
    });
    m_pdfLoader->start();
}

// Ends the wait for both ways of loading. A load that succeeds with a count of 0 is treated as a
// failure too, since there would be nothing to show.
void MainWindow::on_finishLoad_slot(bool loaded, int count)
{
    deleteWaitBox();
    if (loaded && count != 0)
        return;
    showMessageBox(this, QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("内存分配不足！\n确定退出阅读。"));
    m_onShelf = false;
    on_backShelf_slot();
}

// Makes one label per page, running through all documents in order. m_pdfPages and m_pagePlaces
// stay parallel: with documents of 10 and 5 pages, index 12 has the place (1, 2), the third page
// of the second document.
int MainWindow::createPdfPages()
{
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1280, 800);
    const int width = pdfarea::fitWidth(available.width());
    for (size_t d = 0; d < m_pdfDocuments.size(); ++d)
    {
        const PdfDocument &document = *m_pdfDocuments[d];
        for (int i = 0; i < document.pageCount(); ++i)
        {
            auto *page = new class Page(m_pdfContent);
            connect(page, &Page::signal_marked, this, &MainWindow::on_marked_slot);
            connect(page, &Page::signal_destoryButton, this, &MainWindow::on_destoryButton_slot);
            connect(page, &Page::signal_grapPic, this, &MainWindow::on_grapPic_slot);
            connect(page, &Page::signal_savePic, this, &MainWindow::on_savePic_slot);
            if (m_readWidget)
                connect(page, &Page::signal_selectText, m_readWidget, &ReadWidget::on_selection_slot);
            const QRectF size = document.pageSize(i);
            // Scales the page to the fitting width: a width of 900 and a page 600 wide give 1.5. A
            // page without width keeps 1.0, which avoids a division by zero.
            const float scale = size.width() > 0 ? static_cast<float>(width / size.width()) : 1.0f;
            m_pageScale = scale;
            page->setFitScale(scale);
            page->setScale(scale);
            // The label gets its full size while still empty, so the scroll range and page offsets
            // are right before anything is drawn.
            page->setFixedSize(static_cast<int>(std::lround(size.width() * scale)),
                               static_cast<int>(std::lround(size.height() * scale)));
            m_pdfPages.append(page);
            m_pagePlaces.append({static_cast<int>(d), i});
            m_pdfLayout->addWidget(page);
        }
    }
    m_pdfTotalPages = m_pdfPages.size();
    relayoutPdfPages();
    return m_pdfPages.size();
}

// Shows the finished labels in the reading widget and opens the book at its saved page. The pages
// must exist already, as the lists, the renderer's sources and the scroll offset are all taken
// from them.
void MainWindow::attachPdfArea()
{
    if (!m_readWidget || !m_scrollArea)
        return;
    QVBoxLayout *layout = m_readWidget->pageLayout();
    if (layout)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_scrollArea);
    }
    QList<QWidget *> pages;
    QList<PdfDocument *> documents;
    for (int j = 0; j < m_pdfPages.size(); ++j)
    {
        pages.append(m_pdfPages[j]);
        // One entry per page, so a document appears here as often as it has pages.
        documents.append(m_pdfDocuments[static_cast<size_t>(m_pagePlaces[j].first)].get());
    }
    m_readWidget->setPdfPages(pages, documents, m_pageScale);
    // The same reading widget can be attached again for another book; the unique connection keeps
    // one zoom from being handled twice.
    connect(m_readWidget, &ReadWidget::signal_pageZoom, this, &MainWindow::on_pageZoom_slot, Qt::UniqueConnection);
    if (m_toolBar)
        m_toolBar->setPageCount(m_pdfTotalPages);
    QList<PdfSource> sources;
    // The order must be that of m_pdfDocuments: requestPageImage() names a document to the
    // renderer by its index in that list.
    for (const std::unique_ptr<PdfDocument> &document : m_pdfDocuments)
        sources.append(document->source());
    m_pageRenderer.reset(new PdfPageRenderer(sources));
    connect(m_pageRenderer.get(), &PdfPageRenderer::signal_pageImage, this, &MainWindow::on_pageImage_slot);
    m_readingTimer.start();
    // The saved position is a page index counted from 0, kept as text; empty text gives 0, the top
    // of the book.
    const int position = m_readWidget->position().toInt();
    const int y = position > 0 ? pageOffset(position) : 0;
    // The first screen is drawn at once, so the book opens on a finished page; later pages come from
    // the renderer's thread.
    m_renderInPlace = true;
    // Makes on_wheel_slot() ignore the scroll below, so the first screen is loaded once, by the
    // direct call.
    m_relayoutPending = true;
    m_scrollArea->verticalScrollBar()->setValue(std::max(y, 0));
    // The value is read back because the scroll bar limits it to its range.
    loadVisiblePages(m_scrollArea->verticalScrollBar()->value());
    m_renderInPlace = false;
    // Comes last because it compares the service's page with m_currentPdfPage, which the load
    // above has just set.
    offerPdfServerPage();
}

// Sizes and places all labels anew for the present zoom and page mode. Every page loses its
// content on the way, so the caller has to run loadVisiblePages() afterwards to fill the screen
// again.
void MainWindow::relayoutPdfPages()
{
    if (!m_pdfContent)
        return;
    const bool doublePage = isDouble(m_readWidget);
    const int level = m_readWidget && m_readWidget->fontSelector() ? m_readWidget->fontSize() : -1;
    // Pictures still on order were asked for at the old scale.
    if (m_pageRenderer)
        m_pageRenderer->cancelAll();
    QVector<QSize> sizes;
    float last = m_pageScale;
    // The area width matters only when two pages share a row; in single-page mode 0 is passed.
    const int areaWidth = doublePage && m_scrollArea ? m_scrollArea->viewport()->width() : 0;
    for (int j = 0; j < m_pdfPages.size(); ++j)
    {
        class Page *page = m_pdfPages[j];
        page->releasePage();
        const QRectF pageSize = m_pdfDocuments[static_cast<size_t>(m_pagePlaces[j].first)]->pageSize(m_pagePlaces[j].second);
        const float fit = pdfarea::pairFitScale(page->fitScale(), pageSize.width(), areaWidth);
        const float scale = pdfarea::zoomScale(level, fit, std::min(m_pageScale, fit));
        page->setScale(scale);
        const QSize size(static_cast<int>(std::lround(pageSize.width() * scale)),
                         static_cast<int>(std::lround(pageSize.height() * scale)));
        page->setFixedSize(size);
        sizes.append(size);
        last = scale;
    }
    // All pages were released above, so none may stay listed as loaded; a late picture for one of
    // them is then dropped by on_pageImage_slot().
    m_renderedPages.clear();
    m_pdfLayout->setDoublePage(doublePage);
    const QSize content = pdfarea::contentSize(sizes, doublePage);
    m_pdfContent->resize(content);
    // Place the labels now: page positions are read before the next layout pass would run.
    m_pdfLayout->setGeometry(QRect(QPoint(0, 0), content));
    // The zoom reported is the scale of the last page, or the unchanged m_pageScale when there are
    // no pages.
    if (m_readWidget)
        m_readWidget->setPdfZoom(last);
}

QVector<int> MainWindow::pdfPageHeights() const
{
    QVector<int> heights;
    heights.reserve(m_pdfPages.size());
    for (const class Page *page : m_pdfPages)
        heights.append(page->height());
    return heights;
}

int MainWindow::pageIndexAt(int y) const
{
    return pdfarea::pageIndexAt(pdfPageHeights(), isDouble(m_readWidget), y);
}

// Returns the scroll offset of a page, or a negative value when there is none. In that case the
// saved position is also reset to the first page, although the method is const; callers turn the
// negative value into 0 where they need a place to scroll to.
int MainWindow::pageOffset(int page) const
{
    const int offset = pdfarea::pageOffset(pdfPageHeights(), isDouble(m_readWidget), page);
    if (offset < 0 && m_readWidget)
        m_readWidget->setPosition(QStringLiteral("0"));
    return offset;
}

// Called before another page is loaded, to keep the number of loaded pages bounded. A negative
// index means nothing is over the limit. The page's pending picture is cancelled along with its
// content, as it would have no use any more.
void MainWindow::releaseOldestPage()
{
    const int oldest = m_renderedPages.takeOldestOverLimit();
    if (oldest < 0 || oldest >= m_pdfPages.size())
        return;
    if (m_pageRenderer)
        m_pageRenderer->cancel(oldest);
    m_pdfPages[oldest]->releasePage();
}

int MainWindow::pendingPageImages() const
{
    return m_pageRenderer ? m_pageRenderer->pendingCount() : 0;
}

// Gives the page its content: drawn here while the first screen of a book is shown, else on the
// renderer's thread, the pages in view before those drawn ahead. A page drawn ahead is loaded here only
// once its picture is in, so that turning to a page does no engine work for the pages after it.
void MainWindow::requestPageImage(int pageIndex, bool ahead)
{
    class Page *page = m_pdfPages[pageIndex];
    const QPair<int, int> place = m_pagePlaces[pageIndex];
    if (ahead)
    {
        // Nothing to do when the page has its content source already or its picture is on order,
        // so repeated scrolling does not queue it again.
        if (page->pageInfo() || !m_pageRenderer || m_pageRenderer->isPending(pageIndex))
            return;
        releaseOldestPage();
        // The page is listed before its picture exists: on_pageImage_slot() accepts pictures only
        // for listed pages.
        m_renderedPages.add(pageIndex);
        m_pageRenderer->request(pageIndex, place.first, place.second, page->scale(), false);
        return;
    }
    if (!page->pageInfo())
    {
        // m_renderInPlace is true only while attachPdfArea() shows the first screen.
        page->setPageInfo(m_pdfDocuments[static_cast<size_t>(place.first)]->page(place.second), m_renderInPlace);
        m_renderedPages.add(pageIndex);
    }
    // Covers a page loaded without drawing and one whose picture has not come yet. The last
    // argument marks it as in view, unlike the request for pages ahead.
    if (page->pageInfo() && !page->hasContent() && m_pageRenderer)
        m_pageRenderer->request(pageIndex, place.first, place.second, page->scale(), true);
}

void MainWindow::on_pageImage_slot(int pageIndex, QImage image)
{
    // The picture comes from another thread, and by now the page may have been released or the
    // book closed.
    if (pageIndex < 0 || pageIndex >= m_pdfPages.size() || !m_renderedPages.contains(pageIndex))
        return;
    class Page *page = m_pdfPages[pageIndex];
    // A page drawn ahead has had no engine page until now; if that cannot be loaded, the picture
    // is dropped.
    if (!page->pageInfo())
    {
        const QPair<int, int> place = m_pagePlaces[pageIndex];
        page->setPageInfo(m_pdfDocuments[static_cast<size_t>(place.first)]->page(place.second), false);
        if (!page->pageInfo())
            return;
    }
    page->showImage(std::move(image));
    if (page->pageInfo())
        paintPageMarks(pageIndex, page);
}

// The pages just below the viewport, and the row just above it, are drawn before they are scrolled to.
void MainWindow::renderAhead(int lastShown)
{
    const int rowPages = isDouble(m_readWidget) ? 2 : 1;
    // Two rows ahead: after page index 5 these are 6 and 7 in single mode, 6 to 9 in double mode,
    // ending at the last label.
    const int last = std::min(static_cast<int>(m_pdfPages.size()) - 1, lastShown + 2 * rowPages);
    for (int j = lastShown + 1; j <= last; ++j)
        requestPageImage(j, true);
    // One row back: for current index 4 this is 3 in single mode, 2 and 3 in double mode.
    for (int j = std::max(0, m_currentPdfPage - rowPages); j < m_currentPdfPage; ++j)
        requestPageImage(j, true);
}

void MainWindow::PageRendererDeleter::operator()(PdfPageRenderer *renderer) const
{
    // Deleting needs the complete type, which this file includes.
    delete renderer;
}

void MainWindow::countReadingTime()
{
    // The timer is not restarted here either, so the time before the progress is synced runs on
    // into the first interval counted.
    if (!m_progressSynced)
        return;
    m_pdfReadingMs += static_cast<quint64>(ReadWidget::readingInterval(m_readingTimer.restart()));
}

// Loads what the viewport shows at scroll value v and derives the rest from it: progress, current
// page, the toolbar's page number and the pages to draw ahead. Scrolling, zoom, resize and
// page-mode changes all end here. It changes m_currentPdfPage, so callers that want to stay on a
// certain page save it before the call.
void MainWindow::loadVisiblePages(int v)
{
    if (!m_scrollArea || m_pdfPages.isEmpty())
        return;
    const bool doublePage = isDouble(m_readWidget);
    const int viewport = m_scrollArea->viewport()->height();
    const int i0 = pageIndexAt(v);
    if (i0 >= 0 && i0 == m_pdfTotalPages - 1 && isLastPageOfBook(i0))
        on_endReading_slot();
    // Rounded down: top page index 4 of 30 gives 16 percent, and 100 is reached only at the last
    // page.
    if (m_readWidget && m_pdfTotalPages > 0)
        m_readWidget->setReadProgress(static_cast<int>(std::floor((i0 + 1) * 100.0 / m_pdfTotalPages)));
    // In double mode the top index may be the right page of a row, so the walk starts one earlier
    // to include its left neighbour.
    const int start = doublePage && i0 > 0 ? i0 - 1 : i0;
    const int contentHeight = m_pdfContent->height();
    int lastShown = -1;
    for (int j = start; j < m_pdfPages.size(); ++j)
    {
        class Page *page = m_pdfPages[j];
        const int top = page->y();
        const int bottom = top + page->height();
        // A label at y 0 ends the walk without being loaded; the current page then follows from
        // the start index and scroll value, limited to the last label.
        if (top == 0)
        {
            m_currentPdfPage = std::min(start > 0 || v > 0 ? start + 1 : start, static_cast<int>(m_pdfPages.size()) - 1);
            break;
        }
        // A page is wanted when the viewport's top edge crosses it or it begins inside the
        // viewport; the other cases cover the end of the content and the right page of the
        // starting row. With v 1000 and a viewport of 800, a page at 1700 is wanted and one at
        // 1800 is not.
        const bool wanted = (top <= v && v <= bottom) || (v > bottom && bottom + viewport > contentHeight) ||
                            (top > v && top < v + viewport) || (doublePage && j % 2 == 1 && j < start + 2);
        if (!wanted)
        {
            // Labels run downwards, so the first one below the viewport ends the walk, while an
            // unwanted one higher up is only passed over.
            if (top >= v + viewport)
                break;
            continue;
        }
        releaseOldestPage();
        trimWorkingSet(kTrimThreshold);
        // The time is counted before m_currentPdfPage moves on, and only when it is about to meet
        // a different page.
        if (m_currentPdfPage != j)
            countReadingTime();
        // Each wanted page overwrites the last, so the lowest one in view wins, in double mode the
        // left page of its row: with indices 4 to 7 shown it is 6.
        if (!(doublePage && j % 2 == 1))
            m_currentPdfPage = j;
        lastShown = j;
        requestPageImage(j, false);
        page->setVisibleTop(v);
        if (page->pageInfo())
            paintPageMarks(j, page);
    }
    // Runs after the walk, so the pages in view are ordered first.
    if (lastShown >= 0)
        renderAhead(lastShown);
    if (m_toolBar && m_currentPdfPage < m_pdfPages.size())
    {
        const class Page *current = m_pdfPages[m_currentPdfPage];
        m_toolBar->setPageText(QString::number(pdfarea::currentPageNumber(
            m_currentPdfPage, current->y(), current->height(), v, viewport, doublePage)));
    }
    // From here on scrolls are handled by on_wheel_slot() again.
    m_relayoutPending = false;
}

void MainWindow::on_wheel_slot(int value)
{
    // Scrolls made while the area is being laid out are not the reader's; whoever set the flag
    // loads the pages.
    if (m_relayoutPending || !m_scrollArea)
        return;
    if (m_readWidget)
    {
        m_readWidget->hideToast();
        // The first scroll after a zoom leaves the panels open, as the zoom is set from them; the
        // flag is used up by it.
        if (m_zoomApplied)
            m_zoomApplied = false;
        else
            m_readWidget->hidePanels();
    }
    loadVisiblePages(value);
    // Follows the load, which has just worked out the current page.
    if (m_readWidget)
        m_readWidget->setPosition(QString::number(m_currentPdfPage));
}

void MainWindow::on_wheelAtEnd_slot(bool up)
{
    if (!m_scrollArea || m_pdfPages.isEmpty() || m_relayoutPending)
        return;
    if (up)
    {
        if (m_currentPdfPage == 0)
            showMessageBox(this, QMessageBox::Information, QStringLiteral("首页"), QStringLiteral("已经到第一页！"));
        return;
    }
    // A book still missing pages has no last page yet: its bottom is only where the download stopped.
    const int recordTotal = m_currentRecord.value("totalpagecount").toInt();
    // With 300 pages recorded and 120 present nothing is announced; with no recorded count the
    // message is shown.
    if (recordTotal <= 0 || recordTotal <= m_pdfPages.size())
        showMessageBox(this, QMessageBox::Information, QStringLiteral("尾页"), QStringLiteral("已经到最后一页！"));
}

void MainWindow::on_resize_slot(QSize size)
{
    deleteWaitBox();
    if (!m_scrollArea || !m_pdfContent || m_pdfPages.isEmpty())
        return;
    m_viewportSize = size;
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    // An ordinary resize keeps the page sizes; only a relayout still pending is done here.
    // Clearing the flag lets the scroll below reach on_wheel_slot().
    if (m_relayoutPending)
    {
        relayoutPdfPages();
        m_relayoutPending = false;
    }
    // The page read before keeps its place at the top of the resized area.
    const int position = m_readWidget ? m_readWidget->position().toInt() : 0;
    if (position > 0)
    {
        const int y = pageOffset(position);
        if (y >= 0 && y != bar->value())
        {
            bar->setValue(y);
            // When the bar took the value, its signal has already loaded the pages through
            // on_wheel_slot(). A value cut to the bar's range goes on to the load below.
            if (bar->value() == y)
                return;
        }
    }
    loadVisiblePages(bar->value());
}

void MainWindow::on_pageZoom_slot(uint)
{
    if (!m_scrollArea || m_pdfPages.isEmpty())
        return;
    // Saved first, because the load below may settle on another page in view; the position is then
    // written back from this value.
    const int current = m_currentPdfPage;
    // Keeps on_wheel_slot() out while sizes and scroll value change, so pages are loaded once, at
    // the new offset.
    m_relayoutPending = true;
    relayoutPdfPages();
    const int y = std::max(pageOffset(current), 0);
    m_scrollArea->verticalScrollBar()->setValue(y);
    loadVisiblePages(y);
    if (m_readWidget)
        m_readWidget->setPosition(QString::number(current));
    m_zoomApplied = true;
}

// Takes an index from 0 and ignores one outside the book. The pages are loaded by on_wheel_slot(),
// which the scroll bar's signal calls.
void MainWindow::scrollToPage(int page)
{
    if (!m_scrollArea || page > m_pdfTotalPages - 1 || page < 0)
        return;
    int y = pageOffset(page);
    if (y == -1)
    {
        if (m_toolBar)
            m_toolBar->setPageText(QStringLiteral("1"));
        y = 0;
    }
    m_scrollArea->verticalScrollBar()->setValue(y);
    // Written after the scroll, since on_wheel_slot() stores the page it found in view, which may
    // be a later one.
    if (m_readWidget)
        m_readWidget->setPosition(QString::number(page));
}

// The service's page arrives before or after the pages are made; whichever comes last asks. The
// question is asked once per opening, and not when the book already shows that page.
void MainWindow::offerPdfServerPage()
{
    if (!m_readWidget || !m_readWidget->isPdfBook() || !m_scrollArea || m_pdfPages.isEmpty())
        return;
    const int page = m_readWidget->serverPosition().toInt();
    const QString place = m_readWidget->serverPlace();
    // The service counts pages from 1. An absent page reads as 0 and ends here.
    if (page < 1 || page > m_pdfTotalPages)
        return;
    // Cleared before the question is shown, so another call meanwhile finds nothing to ask.
    m_readWidget->setServerPosition(QString(), QString());
    if (page - 1 == m_currentPdfPage)
        return;
    const QString question =
        QStringLiteral("您的帐号在") + place + QStringLiteral("进行过阅读，是否跳转到上次阅读位置？");
    if (m_readWidget->messageBox(QMessageBox::Information, QStringLiteral("提示"), question, true))
        goToPageNumber(page);
}

// Takes a page number from 1. A number too large is reported; 0 or less passes on to
// scrollToPage(), which ignores it.
void MainWindow::goToPageNumber(int number)
{
    if (number > m_pdfTotalPages)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("您输入的页码已超出书籍最大页码。"));
        return;
    }
    scrollToPage(number - 1);
}

void MainWindow::goToPageIndex(int pageIndex)
{
    if (pageIndex >= 0 && pageIndex < m_pdfPages.size())
        scrollToPage(pageIndex);
}

void MainWindow::on_home_slot()
{
    if (!m_scrollArea)
        return;
    // Both are tested because several pages may fit on the first screen: the bar is then at 0
    // while the current page is a later one.
    if (m_scrollArea->verticalScrollBar()->value() == 0 && m_currentPdfPage == 0)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("首页"), QStringLiteral("已经到第一页！"));
        return;
    }
    m_scrollArea->verticalScrollBar()->setValue(0);
    // Set after the scroll, whose signal makes loadVisiblePages() choose the lowest page in view.
    // The previous and next slots keep the same order.
    m_currentPdfPage = 0;
    if (m_readWidget)
        m_readWidget->setPosition(QStringLiteral("0"));
}

void MainWindow::on_previous_slot()
{
    if (!m_scrollArea)
        return;
    if (m_currentPdfPage - 1 < 0)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("首页"), QStringLiteral("已经到第一页！"));
        return;
    }
    // Index 4 goes to 2 in double mode and to 3 in single mode; index 1 goes to 0 in both, never
    // below it.
    const int target = m_currentPdfPage == 1 ? 0 : m_currentPdfPage - (isDouble(m_readWidget) ? 2 : 1);
    m_scrollArea->verticalScrollBar()->setValue(target == 0 ? 0 : pageOffset(target));
    m_currentPdfPage = target;
    if (m_readWidget)
        m_readWidget->setPosition(QString::number(target));
}

void MainWindow::on_next_slot()
{
    if (!m_scrollArea)
        return;
    const int target = m_currentPdfPage + (isDouble(m_readWidget) ? 2 : 1);
    if (target > m_pdfTotalPages - 1)
    {
        if (isLastPageOfBook(m_currentPdfPage) || target > m_pdfPages.size() - 1)
            showMessageBox(this, QMessageBox::Information, QStringLiteral("尾页"), QStringLiteral("已经到最后一页！"));
        return;
    }
    const int y = pageOffset(target);
    m_scrollArea->verticalScrollBar()->setValue(y);
    m_currentPdfPage = target;
    if (m_readWidget)
        m_readWidget->setPosition(QString::number(target));
}

void MainWindow::on_end_slot()
{
    scrollToPage(m_pdfTotalPages - 1);
}

void MainWindow::on_page_slot(int page)
{
    goToPageNumber(page);
}

void MainWindow::on_switchDouble_slot(bool doublePage)
{
    if (!m_readWidget || !m_readWidget->isPdfBook())
        return;
    m_relayoutPending = true;
    // Taken before the relayout, and the new mode is set before it too, because relayoutPdfPages()
    // asks the reading widget for the mode.
    const int current = m_currentPdfPage;
    m_readWidget->hidePanels();
    m_readWidget->setDoublePage(doublePage, fillsScreen());
    relayoutPdfPages();
    m_relayoutPending = false;
    // A row begins with an even index, so in double mode index 7 goes to 6.
    scrollToPage(doublePage ? current - current % 2 : current);
    // The scroll bar sends no signal when its value stays the same, so the emptied pages are
    // loaded here in any case.
    loadVisiblePages(m_scrollArea ? m_scrollArea->verticalScrollBar()->value() : 0);
}

// Brings marks up to date after a change: the load paints them again on the pages in view.
void MainWindow::refreshPdfPages()
{
    if (!m_scrollArea)
        return;
    loadVisiblePages(m_scrollArea->verticalScrollBar()->value());
    if (m_currentPdfPage < m_pdfPages.size())
        m_pdfPages[m_currentPdfPage]->update();
}

QString MainWindow::markLabel(const QString &text, int page) const
{
    return pdfarea::markLabel(text, page, m_currentRecord.value("totalpagecount"));
}

void MainWindow::clearPdfDocuments()
{
    m_pdfDocuments.clear();
    if (m_pdfLoader)
    {
        // The loader may be the sender of the signal being handled: it goes once control is back.
        m_pdfLoader->wait();
        // Releasing the pointer also leaves m_pdfLoader null, which the loader's own handler tests
        // before going on.
        m_pdfLoader.release()->deleteLater();
    }
    m_pdfTotalPages = 0;
}

// Takes the open book apart, users before what they use: renderer, page contents, the reading
// widget's lists, labels, then documents. It also runs before a first book, when there is nothing
// to release.
void MainWindow::releasePdfPages()
{
    // The renderer reads the documents' files and bytes: it goes first.
    m_pageRenderer.reset();
    m_selectedPage = nullptr;
    for (class Page *page : m_pdfPages)
        page->releasePage();
    // The reading widget was given plain pointers to labels and documents, so its lists are
    // emptied before either is deleted.
    if (m_readWidget)
        m_readWidget->setPdfPages({}, {}, m_pageScale);
    for (class Page *page : m_pdfPages)
        delete page;
    m_pdfPages.clear();
    m_pagePlaces.clear();
    m_renderedPages.clear();
    clearPdfDocuments();
    if (m_scrollArea)
    {
        // The content widget and its layout belong to the scroll area and go with it, so their
        // pointers are only reset below.
        m_scrollArea->deleteLater();
        m_scrollArea = nullptr;
    }
    m_pdfContent = nullptr;
    m_pdfLayout = nullptr;
    m_pdfAreaExists = false;
    m_currentPdfPage = 0;
    trimWorkingSet(UINT64_MAX);
}
