// Opening a book in the paged view, making its page labels, laying them out and letting them go.
#include "reader/view/PdfPageView.h"

#include "reader/common/ReaderPrompter.h"
#include "reader/engine/BookDocumentFactory.h"
#include "reader/engine/LoadDocument.h"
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

// Construction only keeps the dialog parent; the working state comes from a fixed order of calls.
// create() builds the empty scroll area, open() reads the book, and showDocument() then makes one
// label per page and attaches them to the reader. release() undoes all of it in reverse dependency
// order and runs from both create() and the destructor, so one view object can show several books
// in turn.
PdfPageView::PdfPageView(QWidget *dialogParent, QObject *parent) : QObject(parent), m_dialogParent(dialogParent)
{
}

PdfPageView::~PdfPageView()
{
    release();
}

bool PdfPageView::isDouble() const
{
    return m_reader && m_reader->isDoublePage();
}

// The injected rule decides when there is one, because the labels made so far need not be the
// whole book; without a rule the last of m_totalPages counts, such as index 9 of 10.
bool PdfPageView::isLastPageOfBook(int page) const
{
    return m_isLastPageOfBook ? m_isLastPageOfBook(page) : page == m_totalPages - 1;
}

void PdfPageView::inform(const QString &title, const QString &text) const
{
    Prompt prompt;
    prompt.parent = m_dialogParent;
    prompt.icon = QMessageBox::Information;
    prompt.title = title;
    prompt.text = text;
    ReaderPrompter::current().ask(prompt);
}

void PdfPageView::create(ReadWidget *reader, CToolBar *toolBar)
{
    // Must come before m_reader is replaced: release() takes the old pages back from the reader
    // they were given to.
    release();
    m_reader = reader;
    m_toolBar = toolBar;
    m_scrollArea = new MyScrollArea;
    // The content widget keeps the size relayoutPages() computes; a resizable area would stretch
    // it to the viewport instead.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setAlignment(Qt::AlignHCenter);
    m_scrollArea->setStyleSheet(QStringLiteral("background:#e8e8e8"));
    m_content = new QWidget;
    m_layout = new SwitchLayout(pdfarea::kMargin, pdfarea::kSpacing, pdfarea::kSpacing, m_content);
    m_layout->setDoublePage(isDouble());
    m_scrollArea->setWidget(m_content);
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &PdfPageView::on_wheel_slot);
    connect(m_scrollArea, &MyScrollArea::signal_resize, this, &PdfPageView::on_resize_slot);
    connect(m_scrollArea, &MyScrollArea::signal_wheelAtEnd, this, &PdfPageView::on_wheelAtEnd_slot);
    m_readingMs = 0;
    m_currentPage = 0;
}

// bookPages reaches only the container branch. A plain file keeps whatever count
// setBookPageCount() left.
void PdfPageView::open(const QString &path, EbookLibrary *library, int bookPages)
{
    if (BookDocumentFactory::formatOf(path) == BookDocumentFactory::Format::Container)
        openContainer(library, path, bookPages);
    else
        openFile(path);
}

void PdfPageView::openFile(const QString &path)
{
    BookSource source;
    source.path = path;
    std::unique_ptr<BookDocument> document = BookDocumentFactory::open(source);
    // Emitted before any label exists, so listeners that need pages or offsets have to wait until
    // showDocument() has run.
    emit signal_loadFinished(document != nullptr);
    if (document)
        showDocument(std::move(document));
}

void PdfPageView::openContainer(EbookLibrary *library, const QString &bookPath, int bookPages)
{
    if (!library)
        return;
    m_bookPageCount = bookPages;
    // Kept as a member because the document reads the part bytes in place; the loader has to
    // outlive m_document.
    m_loader = std::make_unique<CLoadDocument>();
    m_loader->setLibrary(library);
    connect(m_loader.get(), &CLoadDocument::signal_finished, this, [this, bookPath, library](bool loaded, int count) {
        emit signal_loadFinished(loaded && count != 0);
        // A listener of the signal just emitted may have called release(), which empties m_loader,
        // so it is checked again before parts() is used.
        if (!loaded || !m_loader)
            return;
        BookSource source;
        source.path = bookPath;
        source.library = library;
        source.parts = m_loader->parts();
        std::unique_ptr<BookDocument> document = BookDocumentFactory::open(source);
        if (!document)
            return;
        const int created = document->pageCount();
        if (m_bookPageCount == created)
            emit signal_allPagesLoaded();
        showDocument(std::move(document));
        // Set after showDocument(), because createPages() overwrites m_totalPages with the label
        // count. With 12 pages created, a record of 10 gives 10, a record of 20 gives 12, and an
        // unknown count (0) gives 12.
        m_totalPages = std::min(m_bookPageCount < 1 ? created : m_bookPageCount, created);
    });
    m_loader->start();
}

void PdfPageView::showDocument(std::unique_ptr<BookDocument> document)
{
    m_document = std::move(document);
    // Labels come first: attach() hands them to the reader together with the m_pageScale that
    // createPages() leaves behind.
    createPages();
    attach();
}

int PdfPageView::createPages()
{
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1280, 800);
    const int width = pdfarea::fitWidth(available.width());
    for (int i = 0; m_document && i < m_document->pageCount(); ++i)
    {
        auto *page = new Page(m_content);
        connect(page, &Page::signal_marked, this, &PdfPageView::on_marked_slot);
        connect(page, &Page::signal_destoryButton, this, &PdfPageView::on_destoryButton_slot);
        connect(page, &Page::signal_grapPic, this, &PdfPageView::on_grapPic_slot);
        connect(page, &Page::signal_savePic, this, &PdfPageView::on_savePic_slot);
        if (m_reader)
            connect(page, &Page::signal_selectText, m_reader, &ReadWidget::on_selection_slot);
        const QRectF size = m_document->pageSize(i);
        // Scales each page to the common fit width by its own width: a fit width of 900 and a page
        // 600 wide give 1.5. A page without width gets 1.0, which avoids dividing by zero.
        const float scale = size.width() > 0 ? static_cast<float>(width / size.width()) : 1.0f;
        // Overwritten on every pass, so after the loop it holds the last page's scale.
        m_pageScale = scale;
        page->setFitScale(scale);
        page->setScale(scale);
        page->setFixedSize(static_cast<int>(std::lround(size.width() * scale)),
                           static_cast<int>(std::lround(size.height() * scale)));
        m_pages.append(page);
        m_layout->addWidget(page);
    }
    m_totalPages = m_pages.size();
    // Replaces the provisional sizes set above with ones that follow the zoom level and the area
    // width, and places the labels.
    relayoutPages();
    return m_pages.size();
}

void PdfPageView::attach()
{
    if (!m_reader || !m_scrollArea)
        return;
    QVBoxLayout *layout = m_reader->pageLayout();
    if (layout)
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_scrollArea);
    }
    QList<QWidget *> pages;
    for (Page *page : m_pages)
        pages.append(page);
    m_reader->setPdfPages(pages, m_document.get(), m_pageScale);
    // The reader can stay the same from one book to the next while attach() runs for each; without
    // the unique connection one zoom change would be handled several times.
    connect(m_reader, &ReadWidget::signal_pageZoom, this, &PdfPageView::on_pageZoom_slot, Qt::UniqueConnection);
    if (m_toolBar)
        m_toolBar->setPageCount(m_totalPages);
    m_renderer = m_document->pageRenderer();
    if (m_renderer)
        connect(m_renderer.get(), &PageRenderer::signal_pageImage, this, &PdfPageView::on_pageImage_slot);
    m_readingTimer.start();
    const int position = m_reader->position().toInt();
    // A stored position that is not a number reads as 0 and opens at the top. One beyond the book
    // gives -1, which is clamped to 0 below.
    const int y = position > 0 ? pageOffset(position) : 0;
    // The first screen is drawn at once, so the book opens on a finished page; later pages come from
    // the renderer's thread.
    m_renderInPlace = true;
    m_relayoutPending = true;
    m_scrollArea->verticalScrollBar()->setValue(std::max(y, 0));
    // Called explicitly because the scroll bar emits valueChanged only when its value changes, so
    // opening at the top would load nothing. The value is read back since the bar limits it to its
    // range.
    loadVisiblePages(m_scrollArea->verticalScrollBar()->value());
    m_renderInPlace = false;
    offerServerPage();
}

// Recomputes every label's size from zoom level, page mode and area width, and drops all rendered
// content, since it was drawn for the old sizes. Nothing is rendered again here; the caller has to
// load the visible pages afterwards.
void PdfPageView::relayoutPages()
{
    if (!m_content)
        return;
    const bool doublePage = isDouble();
    const int level = m_reader && m_reader->fontSelector() ? m_reader->fontSize() : -1;
    // Requests still queued were made for the old scale.
    if (m_renderer)
        m_renderer->cancelAll();
    QVector<QSize> sizes;
    float last = m_pageScale;
    m_laidOutAreaWidth = fittingAreaWidth();
    for (int j = 0; j < m_pages.size(); ++j)
    {
        Page *page = m_pages[j];
        page->releasePage();
        const float fit = fitScaleOfPage(j, m_laidOutAreaWidth);
        // Without a zoom control (level -1) the page scale is used, capped at the fit so that the
        // page does not outgrow the area.
        const float scale = pdfarea::zoomScale(level, fit, std::min(m_pageScale, fit));
        page->setScale(scale);
        const QRectF pageSize = m_document->pageSize(j);
        const QSize size(static_cast<int>(std::lround(pageSize.width() * scale)),
                         static_cast<int>(std::lround(pageSize.height() * scale)));
        page->setFixedSize(size);
        // The same rounded sizes go to the labels and to contentSize(), so the column is exactly
        // as large as the labels need.
        sizes.append(size);
        last = scale;
    }
    // Goes with the releasePage() calls above: a page still listed here would count as holding
    // content it no longer has.
    m_renderedPages.clear();
    m_layout->setDoublePage(doublePage);
    const QSize content = pdfarea::contentSize(sizes, doublePage);
    m_content->resize(content);
    // Place the labels now: page positions are read before the next layout pass would run.
    m_layout->setGeometry(QRect(QPoint(0, 0), content));
    if (m_reader)
        m_reader->setPdfZoom(last);
}

int PdfPageView::fittingAreaWidth() const
{
    if (!m_scrollArea)
        return 0;
    // Single pages fit the area only once it is on screen; before that its width is no measure yet.
    return isDouble() || m_scrollArea->isVisible() ? m_scrollArea->viewport()->width() : 0;
}

// Starts from the fit scale stored by createPages(), not from the zoomed scale, so repeated
// relayouts do not build on each other. The page index must be valid.
float PdfPageView::fitScaleOfPage(int page, int areaWidth) const
{
    const double width = m_document ? m_document->pageSize(page).width() : 0;
    const float fit = m_pages[page]->fitScale();
    return isDouble() ? pdfarea::pairFitScale(fit, width, areaWidth) : pdfarea::areaFitScale(fit, width, areaWidth);
}

// Compares the resulting scales, not just the widths, to spare needless relayouts. A single page
// 900 wide at its fit scale keeps that scale when the area grows from 1000 to 1100, so the answer
// is false.
bool PdfPageView::fitChangesWith(int areaWidth) const
{
    if (areaWidth == m_laidOutAreaWidth)
        return false;
    for (int j = 0; j < m_pages.size(); ++j)
        if (fitScaleOfPage(j, areaWidth) != fitScaleOfPage(j, m_laidOutAreaWidth))
            return true;
    return false;
}

// Taken from the labels' present sizes, so offsets and page lookups agree with the latest
// relayout.
QVector<int> PdfPageView::pageHeights() const
{
    QVector<int> heights;
    heights.reserve(m_pages.size());
    for (const Page *page : m_pages)
        heights.append(page->height());
    return heights;
}

int PdfPageView::pageIndexAt(int y) const
{
    return pdfarea::pageIndexAt(pageHeights(), isDouble(), y);
}

int PdfPageView::pageOffset(int page) const
{
    const int offset = pdfarea::pageOffset(pageHeights(), isDouble(), page);
    // Besides returning -1, a page beyond the book resets the reader's stored position to the
    // start.
    if (offset < 0 && m_reader)
        m_reader->setPosition(QStringLiteral("0"));
    return offset;
}

int PdfPageView::pendingPageImages() const
{
    return m_renderer ? m_renderer->pendingCount() : 0;
}

QString PdfPageView::markLabel(const QString &text, int page) const
{
    return pdfarea::markLabel(text, page, m_bookPageCount > 0 ? QString::number(m_bookPageCount) : QString());
}

void PdfPageView::resetReadingTime()
{
    m_progressSynced = false;
    m_readingMs = 0;
    m_readingTimer.invalidate();
}

QRect PdfPageView::pageAreaRect() const
{
    // The bubble keeps to the reading view's own edge.
    return QRect(0, 0, -1, -1);
}

// Tears down in dependency order and leaves every pointer null, so another call finds nothing left
// to do.
void PdfPageView::release()
{
    // The renderer reads the document's files and bytes: it goes first.
    m_renderer.reset();
    m_selectedPage = nullptr;
    for (Page *page : m_pages)
        page->releasePage();
    // The reader was given raw pointers to the labels and the document; it has to drop them before
    // either is deleted.
    if (m_reader)
        m_reader->setPdfPages({}, nullptr, m_pageScale);
    // Deleted directly instead of waiting for the scroll area's deferred deletion; each label
    // leaves its parent widget as it goes, so it is not deleted twice.
    for (Page *page : m_pages)
        delete page;
    m_pages.clear();
    m_renderedPages.clear();
    m_document.reset();
    if (m_loader)
    {
        // The loader may be the sender of the signal being handled: it goes once control is back.
        m_loader->wait();
        m_loader.release()->deleteLater();
    }
    m_totalPages = 0;
    if (m_scrollArea)
    {
        m_scrollArea->deleteLater();
        m_scrollArea = nullptr;
    }
    // Only forgotten here: the scroll area owns its content widget and takes it along when the
    // event loop deletes it.
    m_content = nullptr;
    m_layout = nullptr;
    m_currentPage = 0;
    // Comes last, when the pages and the document have been freed and their memory can be given
    // back.
    if (m_trim)
        m_trim(UINT64_MAX);
}
