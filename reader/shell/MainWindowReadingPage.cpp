// The reading page: the reading view and its toolbar made for a book, the document opened in the view
// (QVBF) or in the paged view (PDF file, container), and the way back to the shelf.
#include "reader/shell/MainWindow.h"

#include "reader/engine/BookFileState.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/MyScrollArea.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/SearchLine.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QFontMetrics>
#include <QStackedWidget>
#include <QVBoxLayout>

// Shortens the title to 500 pixels as measured in a 14 pixel font. A title that fits comes back
// unchanged; a longer one is cut at its right end and gets an ellipsis. The size is set on a copy,
// so the window's own font stays as it is.
QString MainWindow::readingTitle() const
{
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    return QFontMetrics(titleFont).elidedText(m_bookTitle, Qt::ElideRight, 500);
}

// Makes the page at the first call after createReadWidget() and just shows it again later.
// leaveReading() drops the page, so the next book gets a new one.
void MainWindow::selectReadingPage()
{
    if (!m_readingPage)
    {
        m_readingPage = new QWidget;
        auto *layout = new QVBoxLayout(m_readingPage);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Adding the toolbar and the view to this layout makes them children of the page.
        // leaveReading() relies on that: deleting the page deletes both.
        layout->addWidget(m_toolBar);
        // The stretch of 1 gives the view the height the toolbar leaves over.
        layout->addWidget(m_readWidget, 1);
        // Index 0 stays with the page leaveReading() returns to.
        m_stackedWidget->insertWidget(1, m_readingPage);
    }
    m_stackedWidget->setCurrentWidget(m_readingPage);
    setWindowTitle(readingTitle());
}

void MainWindow::on_sideStaus_slot(bool shown)
{
    pdfView()->setRelayoutPending(false);
    // Remembered apart from the view's own state; createReadWidget() sets it again from the next
    // book's record.
    m_sideBarHiddenByUser = !shown;
    // A full-screen double-page book follows the side bar: two pages while it shows, one while it is closed.
    if (m_readWidget && m_toolBar && m_readWidget->isDoublePage() && fillsScreen())
    {
        m_toolBar->setPageModeIcon(shown);
        on_switchDouble_slot(shown);
    }
}

void MainWindow::on_totalPage_slot(int count)
{
    if (m_toolBar)
        m_toolBar->setPageCount(count);
}

// Makes the view and the toolbar for one book and wires them together. m_currentRecord must
// already describe that book, as theme, page mode and side bar are read from it. Both widgets have
// no parent until selectReadingPage() puts them in the page.
void MainWindow::createReadWidget(const QString &fileType, const QString &coverUrl, const QString &bookId)
{
    m_readWidget = new ReadWidget(coverUrl, bookId);
    m_toolBar = new CToolBar;
    // The theme stored in the record applies to QVBF books; other types get the fixed "theme-pdf".
    m_readWidget->setTheme(fileType == "QVBF" ? m_currentRecord.value("theme") : QStringLiteral("theme-pdf"));
    m_readWidget->setUserId(userId());
    const bool doublePage = m_currentRecord.value("doublepage") == "true";
    m_readWidget->setDoublePage(doublePage, true);
    m_toolBar->setPageModeIcon(doublePage);
    // Just the exact value "false" hides the side bar, so a record that holds nothing for sideshow
    // opens with the bar left as it is.
    m_sideBarHiddenByUser = m_currentRecord.value("sideshow") == "false";
    if (m_sideBarHiddenByUser)
    {
        m_readWidget->setSideBarVisible(false);
        m_readWidget->setSideBarShown(false);
        m_readWidget->setSideBarWasVisible(false);
    }
    pdfView()->setProgressSynced(false);
    // Cleared for the new book; openDocument() sets it again when the record says the book is
    // complete.
    m_endReported = false;
    connect(m_readWidget, &ReadWidget::signal_deleteMark, this, &MainWindow::on_deleteMark_slot);
    connect(m_readWidget, &ReadWidget::signal_endPage, this, &MainWindow::on_endReading_slot);
    connect(m_readWidget, &ReadWidget::signal_clearSearch, this, &MainWindow::on_clearSearch_slot);
    connect(m_readWidget, &ReadWidget::signal_refreshPdfPages, pdfView(), &PdfPageView::refreshPages);
    m_readWidget->setPdfMarkHost(pdfView());
    connect(m_readWidget, &ReadWidget::signal_pageSearchHighlights, pdfView(), &PdfPageView::setPageSearchHighlights);
    connect(m_readWidget, &ReadWidget::signal_searching, this, &MainWindow::on_searching_slot);
    connect(m_readWidget, &ReadWidget::signal_closeAbout, this, &MainWindow::on_closeAbout_slot);
    connect(m_readWidget, &ReadWidget::signal_sidebyclick, this, &MainWindow::on_sideStaus_slot);
    connect(m_readWidget, &ReadWidget::signal_totalPage, this, &MainWindow::on_totalPage_slot);
    connect(m_readWidget, &ReadWidget::signal_uncheckToolBar, this, &MainWindow::uncheckToolBar);
    // The question about the last position replaces whatever boxes were still open.
    connect(m_readWidget, &ReadWidget::signal_closeMessageBoxes, this, [this] { closeMessageBoxes(false); });
    connect(m_toolBar, &CToolBar::signal_back, this, &MainWindow::on_backShelf_slot);
    connect(m_toolBar, &CToolBar::signal_cat, m_readWidget, &ReadWidget::on_catalog_slot);
    connect(m_toolBar, &CToolBar::signal_font, m_readWidget, &ReadWidget::on_font_slot);
    connect(m_toolBar, &CToolBar::signal_mark, m_readWidget, &ReadWidget::on_mark_slot);
    connect(m_toolBar, &CToolBar::signal_note, m_readWidget, &ReadWidget::on_note_slot);
    // The view switches the page mode of a QVBF book by itself. For other types the click goes to
    // the window's slot, the one on_sideStaus_slot() calls too.
    if (fileType == "QVBF")
        connect(m_toolBar, &CToolBar::signal_single, m_readWidget, &ReadWidget::on_switchDouble_slot);
    else
        connect(m_toolBar, &CToolBar::signal_single, this, &MainWindow::on_switchDouble_slot);
    connect(m_readWidget, &ReadWidget::signal_page, m_toolBar, &CToolBar::on_page_slot);
    connect(m_toolBar->searchLine(), &SearchLine::signal_search, m_readWidget, &ReadWidget::on_search_slot);
    connect(m_titleBar, &CTitleBar::signal_maxrestore, m_readWidget, &ReadWidget::on_reload_slot);
}

// Asks the service for marks or the last position where that applies, then opens the document by
// its kind. A view that already holds a document is left alone, so a repeated call neither sends
// nor connects twice.
void MainWindow::openDocument()
{
    if (!m_readWidget || m_readWidget->document())
        return;
    // The request is skipped offline, and for a login with both userType and type equal to 3. With
    // userType 3 and type 1, for instance, it still goes out.
    if (!(loginInfo().userType == 3 && loginInfo().type == 3) && isOnline())
    {
        if (m_nonBorrowRefused)
            requestServerMarks();
        else
            m_reading->requestLastPosition(m_currentRecord.value("bookid"),
                                           bookfiles::bookKind(m_reading->bookPath(), QString()) ==
                                               bookfiles::BookKind::Qvbf,
                                           readingAccount());
    }
    // A book already read to its end counts as reported, so opening it again starts with the flag
    // set.
    if (m_currentRecord.value("complete") == "true")
        m_endReported = true;
    // A container is shown in the paged view and returns early, before the toolbar is connected to
    // the reading view below. Otherwise the page buttons would drive both views.
    if (bookfiles::bookKind(m_reading->bookPath(), QString()) == bookfiles::BookKind::Container)
    {
        createPdfArea();
        m_onShelf = false;
        m_openRequested = false;
        m_openingItem = nullptr;
        if (openBookFile(false))
            loadCurrentPdf(m_reading->bookPath());
        return;
    }
    deleteWaitBox();
    connect(m_toolBar, &CToolBar::signal_home, m_readWidget, &ReadWidget::on_home_slot);
    connect(m_toolBar, &CToolBar::signal_end, m_readWidget, &ReadWidget::on_end_slot);
    connect(m_toolBar, &CToolBar::signal_previous, m_readWidget, &ReadWidget::on_previous_slot);
    connect(m_toolBar, &CToolBar::signal_next, m_readWidget, &ReadWidget::on_next_slot);
    connect(m_toolBar, &CToolBar::signal_page, m_readWidget, &ReadWidget::on_page_slot);
    connect(m_readWidget, &ReadWidget::signal_switchDoubleRead, m_toolBar, &CToolBar::on_switchStatus_slot);
    // The flags change only after success. On failure openBookFile() has already started the way
    // back to the shelf, and clearing m_onShelf here would make the window believe a book is open.
    if (openBookFile(true))
    {
        m_onShelf = false;
        m_openRequested = false;
        m_openingItem = nullptr;
    }
}

void MainWindow::openPdfBook(bool fresh)
{
    Q_UNUSED(fresh);
    createPdfArea();
    // Must come before the flags below: a failed opening has already dealt with the return to the
    // shelf. Success also gives the view the document loadCurrentPdf() needs for a path that is
    // not a PDF file.
    if (!openBookFile(false))
        return;
    m_onShelf = false;
    m_openRequested = false;
    m_openingItem = nullptr;
    loadCurrentPdf(m_reading->bookPath());
}

// Opens the book in the reading view, or tells the reader it failed and leaves for the shelf.
// After false the view may be gone, so callers should stop there.
bool MainWindow::openBookFile(bool asQvbf)
{
    if (m_readWidget && m_readWidget->openBook(m_reading->bookPath(), this, asQvbf))
        return true;
    deleteWaitBox();
    showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"),
                   QStringLiteral("《%1》无法打开，请删除书籍后重新下载。").arg(m_bookTitle));
    // on_backShelf_slot() does nothing while this flag is set, and it can still be set while a
    // book is being opened from the shelf. Clearing it lets the half-made reading page be taken
    // down.
    m_onShelf = false;
    on_backShelf_slot();
    return false;
}

// Connects the toolbar to the paged view and loads the file. It counts on one call for each
// toolbar: the first five connections are not unique, so a second call would deliver every click
// twice.
void MainWindow::loadCurrentPdf(const QString &path)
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
    // There may be no scroll area. The unique connection keeps one that is used again from
    // reporting its progress twice.
    if (view->scrollArea())
        connect(view->scrollArea(), &MyScrollArea::signal_beSyncProgress, this, &MainWindow::on_syncProgress_slot,
                Qt::UniqueConnection);
    view->setBookPageCount(m_currentRecord.value("totalpagecount").toInt());
    // Compared without regard to case, so "Book.PDF" is opened as a file. Any other path needs the
    // document openBookFile() has opened in the reading view, and nothing is loaded without it.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        view->openFile(path);
    else if (m_readWidget && m_readWidget->document())
        view->openContainer(m_readWidget->document(), path, m_currentRecord.value("totalpagecount").toInt());
}

// Does nothing on the shelf, and stays in the book with a tip while the reason prompt is visible.
void MainWindow::on_backShelf_slot()
{
    if (m_onShelf)
        return;
    if (m_reasonPrompt && m_reasonPrompt->isVisible())
    {
        showTip(this, QStringLiteral("当前还在荐购，请关闭荐购"));
        return;
    }
    leaveReading(true);
    // A download goes on behind the open book, so its wait is shown again on the shelf, except in
    // the list view.
    if (m_downloading && m_shelfList && !m_shelfList->isListView())
        showWait(false, QStringLiteral("下载中..."));
}

// Takes the open book down in a fixed order: state saved, paged view released, widgets deleted,
// shelf shown. saveRecord false skips the saving.
void MainWindow::leaveReading(bool saveRecord)
{
    closeMessageBoxes(true);
    m_onShelf = true;
    // Has to run while the view and the toolbar still exist, before the pointers are cleared
    // below.
    if (saveRecord)
        saveReadingState();
    pdfView()->resetReadingTime();
    m_endReported = false;
    // Released before the reading view is deleted, because a container's pages were opened from
    // that view's document.
    pdfView()->release();
    if (m_readingPage)
    {
        m_stackedWidget->removeWidget(m_readingPage);
        // removeWidget() takes the page out of the stack without deleting it. Deletion is deferred
        // because the toolbar's back signal can lead here, and the toolbar is a child of this
        // page.
        m_readingPage->deleteLater();
        m_readingPage = nullptr;
    }
    else
    {
        // Without a page the two widgets were never given a parent, so each is deleted by itself.
        // Deleting a null toolbar is harmless.
        delete m_toolBar;
        if (m_readWidget)
            m_readWidget->deleteLater();
    }
    // Cleared at once although deletion may be deferred, since other methods test these pointers
    // to learn whether a book is open.
    m_toolBar = nullptr;
    m_readWidget = nullptr;
    m_openingItem = nullptr;
    m_stackedWidget->setCurrentIndex(0);
    setWindowTitle(QString());
    if (m_titleBar)
    {
        m_titleBar->setShelfMode(true, QString());
        m_titleBar->setShelfChecked(true);
    }
}
