// The main window's side of the paged view of PDF books, which the reading controller makes: what it
// reports (the book read or not, the last page reached, every page of a container there) goes to the
// opener and the reading records.
#include "reader/shell/MainWindow.h"

#include "reader/shell/BookOpener.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/PdfPageView.h"

void MainWindow::createPdfView()
{
    PdfPageView *view = m_reading->createPdfView(this);
    view->setLastPageRule([this](int page) { return m_opener->isLastPageOfBook(page); });
    view->setMemoryTrim(trimWorkingSet);
    connect(view, &PdfPageView::signal_loadFinished, m_opener.get(), &BookOpener::finishLoad);
    connect(view, &PdfPageView::signal_lastPageShown, m_tracker.get(), &ReadingTracker::endReached);
    connect(view, &PdfPageView::signal_waitDone, this, &MainWindow::deleteWaitBox);
    connect(view, &PdfPageView::signal_allPagesLoaded, this, [this] {
        if (m_book.record().value("downloadall") != "true")
            m_opener->setRecordAttribute("downloadall", "true");
    });
}
