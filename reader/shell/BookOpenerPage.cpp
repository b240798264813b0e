// The reading page: the reading view and its toolbar made for a book, the document opened in the view
// (QVBF) or in the paged view (PDF file, container), and the way back to the shelf.
#include "reader/shell/BookOpener.h"

#include "reader/shell/BookInHand.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WindowRoles.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/SearchLine.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QStackedWidget>
#include <QVBoxLayout>

// The title is measured in the window's font at 14 pixels and cut to 500 pixels with an ellipsis
// at its end. A shorter title comes back unchanged.
QString BookOpener::readingTitle() const
{
    QFont titleFont = m_roles.frame.window()->font();
    titleFont.setPixelSize(14);
    return QFontMetrics(titleFont).elidedText(m_bookTitle, Qt::ElideRight, 500);
}

// The page is built on the first call for a book and only brought to the front on later ones.
// Adding the toolbar and the view to the layout makes them children of the page, so from then on
// they are deleted with it.
void BookOpener::selectReadingPage()
{
    QStackedWidget *pages = m_roles.frame.pages();
    if (!m_readingPage)
    {
        m_readingPage = new QWidget;
        auto *layout = new QVBoxLayout(m_readingPage);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_toolBar);
        layout->addWidget(m_readWidget, 1);
        // The reading page goes in at index 1, behind the shelf at index 0, which leaveReading
        // selects by that number.
        pages->insertWidget(1, m_readingPage);
    }
    pages->setCurrentWidget(m_readingPage);
    m_roles.frame.window()->setWindowTitle(readingTitle());
}

void BookOpener::setSideBarShown(bool shown)
{
    pdfView()->setRelayoutPending(false);
    m_sideBarHiddenByUser = !shown;
    // A full-screen double-page book follows the side bar: two pages while it shows, one while it is closed.
    if (m_readWidget && m_toolBar && m_readWidget->isDoublePage() && m_roles.frame.fillsScreen())
    {
        // The icon is set on its own because switchDouble in this class only reaches the paged
        // view.
        m_toolBar->setPageModeIcon(shown);
        switchDouble(shown);
    }
}

void BookOpener::followWindowFill(bool fills)
{
    // m_chosen stays set after a book is closed, so the test of m_readWidget is what tells that
    // one is open. Reflowing books are left out.
    if (m_readWidget && m_chosen && !m_chosen->paging.reflows)
        m_readWidget->followWindowFill(fills);
}

void BookOpener::switchDouble(bool doublePage)
{
    pdfView()->switchDouble(doublePage, m_roles.frame.fillsScreen());
}

void BookOpener::clearSearch()
{
    m_roles.waits.hideWait();
    pdfView()->clearSearchHighlight();
}

// Needs m_chosen to be set, which startReading has checked. The view and the toolbar are made
// without a parent; until selectReadingPage adopts them, removeReadingPage has to delete them one
// by one.
void BookOpener::createReadWidget(const QString &coverUrl, const QString &bookId)
{
    const ShelfBook &record = m_book.record();
    const bool reflows = m_chosen->paging.reflows;
    m_readWidget = new ReadWidget(coverUrl, bookId);
    m_toolBar = new CToolBar;
    // A reflowing book keeps the theme saved in its record, while fixed pages use the one PDF
    // theme whatever was saved.
    m_readWidget->setTheme(reflows ? record.theme : QStringLiteral("theme-pdf"));
    m_readWidget->setUserId(m_roles.account.userId());
    const bool doublePage = record.doublePage == "true";
    m_readWidget->setDoublePage(doublePage, true);
    m_toolBar->setPageModeIcon(doublePage);
    // The two settings have opposite defaults: double pages need an explicit "true", whereas the
    // side bar is hidden only by an explicit "false". A record with both empty opens with single
    // pages and the side bar showing.
    m_sideBarHiddenByUser = record.sideShow == "false";
    if (m_sideBarHiddenByUser)
    {
        m_readWidget->setSideBarVisible(false);
        m_readWidget->setSideBarShown(false);
        m_readWidget->setSideBarWasVisible(false);
        m_readWidget->setSideBarClosedByUser(true);
    }
    PdfPageView *view = pdfView();
    // The paged view and the tracker are not made anew for each book, so what they noted for the
    // previous one is reset here. openDocument may set the end mark again afterwards.
    view->setProgressSynced(false);
    m_tracker.setEndReported(false);
    // The connections below are made again for every book. Qt drops each one when its sender or
    // receiver is destroyed, so those of a closed view or toolbar, including the title bar's link
    // to the view, do not pile up.
    m_roles.windowSteps.connectReadingView(m_readWidget);
    connect(m_readWidget, &ReadWidget::signal_endPage, &m_tracker, &ReadingTracker::endReached);
    connect(m_readWidget, &ReadWidget::signal_clearSearch, this, &BookOpener::clearSearch);
    connect(m_readWidget, &ReadWidget::signal_refreshPdfPages, view, &PdfPageView::refreshPages);
    m_readWidget->setPdfMarkHost(view);
    connect(m_readWidget, &ReadWidget::signal_pageSearchHighlights, view, &PdfPageView::setPageSearchHighlights);
    connect(m_readWidget, &ReadWidget::signal_showSearchHit, view, &PdfPageView::showPageBox);
    connect(m_readWidget, &ReadWidget::signal_sidebyclick, this, &BookOpener::setSideBarShown);
    connect(m_readWidget, &ReadWidget::signal_totalPage, m_toolBar, &CToolBar::setPageCount);
    connect(m_toolBar, &CToolBar::signal_back, this, &BookOpener::backToShelf);
    connect(m_toolBar, &CToolBar::signal_cat, m_readWidget, &ReadWidget::on_catalog_slot);
    connect(m_toolBar, &CToolBar::signal_font, m_readWidget, &ReadWidget::on_font_slot);
    connect(m_toolBar, &CToolBar::signal_mark, m_readWidget, &ReadWidget::on_mark_slot);
    connect(m_toolBar, &CToolBar::signal_note, m_readWidget, &ReadWidget::on_note_slot);
    // The page mode button has one receiver per kind of book: the reading view lays out reflowing
    // text itself, while fixed pages are switched in the paged view.
    if (reflows)
        connect(m_toolBar, &CToolBar::signal_single, m_readWidget, &ReadWidget::on_switchDouble_slot);
    else
        connect(m_toolBar, &CToolBar::signal_single, this, &BookOpener::switchDouble);
    connect(m_readWidget, &ReadWidget::signal_page, m_toolBar, &CToolBar::on_page_slot);
    connect(m_toolBar->searchLine(), &SearchLine::signal_search, m_readWidget, &ReadWidget::on_search_slot);
    connect(m_roles.frame.titleBar(), &CTitleBar::signal_maxrestore, m_readWidget, &ReadWidget::on_reload_slot);
}

void BookOpener::createPdfArea()
{
    pdfView()->create(m_readWidget, m_toolBar);
}

// backToShelf and closeIfLoanEnded do nothing while the book counts as being on the shelf, so this
// mark is what lets an open book be closed again.
void BookOpener::bookOpened()
{
    m_book.setOnShelf(false);
    m_book.endOpening();
}

// Opens a reflowing book in the reading view, or a container in the paged view. Before that it
// asks the service for the last position, or for the marks alone when the reading right was
// refused; guests and offline readers skip both.
void BookOpener::openDocument()
{
    // Both startReading and the answer about the reading right may lead here. Once a document is
    // set, a second call must not open it or connect the buttons again.
    if (!m_readWidget || m_readWidget->document())
        return;
    const ShelfBook &record = m_book.record();
    // The view exists only for a chosen book.
    const BookPaging paging = m_chosen->paging;
    const ReadingController::Account account = m_roles.account.account();
    if (!account.guest && account.online)
    {
        if (m_readingRightRefused)
            m_roles.bookService.requestServerMarks();
        else
            m_reading.requestLastPosition(record.bookId, paging.reflows, account);
    }
    // A book already recorded as read to its end counts as reported from the start. This must
    // follow createReadWidget, which clears the mark.
    if (record.complete == "true")
        m_tracker.setEndReported(true);
    if (paging.fromParts)
    {
        createPdfArea();
        bookOpened();
        if (openBookFile())
            loadCurrentPdf(m_reading.bookPath());
        return;
    }
    m_roles.waits.hideWait();
    // The page buttons are tied to the reading view here, and to the paged view in loadCurrentPdf.
    // Each kind of book takes only one of these ways, so a click turns the page once.
    connect(m_toolBar, &CToolBar::signal_home, m_readWidget, &ReadWidget::on_home_slot);
    connect(m_toolBar, &CToolBar::signal_end, m_readWidget, &ReadWidget::on_end_slot);
    connect(m_toolBar, &CToolBar::signal_previous, m_readWidget, &ReadWidget::on_previous_slot);
    connect(m_toolBar, &CToolBar::signal_next, m_readWidget, &ReadWidget::on_next_slot);
    connect(m_toolBar, &CToolBar::signal_page, m_readWidget, &ReadWidget::on_page_slot);
    connect(m_readWidget, &ReadWidget::signal_switchDoubleRead, m_toolBar, &CToolBar::on_switchStatus_slot);
    if (openBookFile())
        bookOpened();
}

// The area is created first because loading the pages needs it, and the file is opened before the
// pages because the paged view is handed the document that results. After a failure openBookFile
// has already started the way back, so nothing is loaded.
void BookOpener::openPdfBook()
{
    createPdfArea();
    if (!openBookFile())
        return;
    bookOpened();
    loadCurrentPdf(m_reading.bookPath());
}

// Returns false after telling the reader and heading back to the shelf. Callers must then leave
// m_readWidget and m_toolBar alone, since they may be null.
bool BookOpener::openBookFile()
{
    if (m_readWidget && m_readWidget->openBook(m_reading.bookPath(), m_roles.frame.window()))
        return true;
    m_roles.waits.hideWait();
    showMessageBox(m_roles.frame.window(), QMessageBox::Warning, QStringLiteral("错误"),
                   QStringLiteral("《%1》无法打开，请删除书籍后重新下载。").arg(m_bookTitle));
    // The failure can come before bookOpened has run. Without this mark backToShelf would return
    // at once and leave the half-built page standing.
    m_book.setOnShelf(false);
    backToShelf();
    return false;
}

void BookOpener::loadCurrentPdf(const QString &path)
{
    if (path.isEmpty())
        return;
    PdfPageView *view = pdfView();
    connect(m_toolBar, &CToolBar::signal_home, view, &PdfPageView::on_home_slot);
    connect(m_toolBar, &CToolBar::signal_end, view, &PdfPageView::on_end_slot);
    connect(m_toolBar, &CToolBar::signal_previous, view, &PdfPageView::on_previous_slot);
    connect(m_toolBar, &CToolBar::signal_next, view, &PdfPageView::on_next_slot);
    connect(m_toolBar, &CToolBar::signal_page, view, &PdfPageView::on_page_slot);
    // A contents entry or a search hit chosen in the reading view turns the PDF area to its page.
    connect(m_readWidget, &ReadWidget::signal_page, view, &PdfPageView::on_page_slot, Qt::UniqueConnection);
    // The scroll area may outlast this call, so the unique connection keeps a second load from
    // reporting each scroll twice.
    if (view->scrollArea())
        connect(view->scrollArea(), &MyScrollArea::signal_beSyncProgress, &m_tracker,
                &ReadingTracker::syncProgressUnlessWaiting, Qt::UniqueConnection);
    // An empty or unreadable count becomes 0 and is passed on as such.
    const int totalPages = m_book.record().totalPageCount.toInt();
    view->setBookPageCount(totalPages);
    view->open(path, m_readWidget ? m_readWidget->document() : nullptr, totalPages);
}

void BookOpener::finishLoad(bool loaded)
{
    m_roles.waits.hideWait();
    if (loaded)
        return;
    showMessageBox(m_roles.frame.window(), QMessageBox::Critical, QStringLiteral("错误"),
                   QStringLiteral("内存分配不足！\n确定退出阅读。"));
    // As in openBookFile, the mark makes sure that backToShelf really closes the page.
    m_book.setOnShelf(false);
    backToShelf();
}

// The reader's way back can be refused while the reason prompt is open. leaveReading has no such
// check, which is why the end of a loan calls it directly.
void BookOpener::backToShelf()
{
    if (m_book.isOnShelf())
        return;
    if (m_roles.waits.isReasonPromptOpen())
    {
        showTip(m_roles.frame.window(), QStringLiteral("当前还在荐购，请关闭荐购"));
        return;
    }
    leaveReading(true);
    ShelfList *shelfList = m_roles.shelfSide.list();
    // The wait for a running download is shown again only after the page is gone, and only where
    // the shelf is not in list view.
    if (m_roles.lending.isDownloading() && shelfList && !shelfList->isListView())
        m_roles.waits.showWait(false, QStringLiteral("下载中..."));
}

void BookOpener::removeReadingPage()
{
    if (m_readingPage)
    {
        m_roles.frame.pages()->removeWidget(m_readingPage);
        // This can run inside the toolbar's own back signal, and the toolbar is a child of the
        // page. Deleting the page at once would destroy the sender while it is still emitting, so
        // the deletion waits for the event loop.
        m_readingPage->deleteLater();
        m_readingPage = nullptr;
    }
    else
    {
        delete m_toolBar;
        if (m_readWidget)
            m_readWidget->deleteLater();
    }
    // The pointers are cleared at once, although the widgets may live a little longer, because
    // isBusy and the other methods take a non-null pointer for an open book.
    m_toolBar = nullptr;
    m_readWidget = nullptr;
}

// Tears the reading page down in a fixed order: the reading state is saved while the view and its
// pages still exist, then the paged view is released, then the widgets go. With saveRecord false
// the state is not saved.
void BookOpener::leaveReading(bool saveRecord)
{
    m_roles.waits.closeMessageBoxes(true);
    m_loanCheck.stop();
    m_book.setOnShelf(true);
    if (saveRecord)
        m_tracker.saveReadingState();
    pdfView()->resetReadingTime();
    m_tracker.setEndReported(false);
    pdfView()->release();
    removeReadingPage();
    m_book.endOpening();
    m_roles.frame.pages()->setCurrentIndex(0);
    m_roles.frame.window()->setWindowTitle(QString());
    if (CTitleBar *titleBar = m_roles.frame.titleBar())
    {
        titleBar->setShelfMode(true, QString());
        titleBar->setShelfChecked(true);
    }
}
