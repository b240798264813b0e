// The main window's side of the paged view of PDF books, which the reading controller makes: setting it up, what it reports (the book read or
// not, the last page reached, every page of a container there) and the page mode, which depends on the
// window's size.
#include "reader/shell/MainWindow.h"

#include "reader/shell/SystemHelpers.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"

void MainWindow::createPdfView()
{
    PdfPageView *view = m_reading->createPdfView(this);
    view->setLastPageRule([this](int page) { return isLastPageOfBook(page); });
    view->setMemoryTrim(trimWorkingSet);
    connect(view, &PdfPageView::signal_loadFinished, this, &MainWindow::on_finishLoad_slot);
    connect(view, &PdfPageView::signal_lastPageShown, this, &MainWindow::on_endReading_slot);
    connect(view, &PdfPageView::signal_waitDone, this, &MainWindow::deleteWaitBox);
    connect(view, &PdfPageView::signal_allPagesLoaded, this, [this] {
        if (m_currentRecord.value("downloadall") != "true")
            setRecordAttribute("downloadall", "true");
    });
}

void MainWindow::createPdfArea()
{
    pdfView()->create(m_readWidget, m_toolBar);
}

void MainWindow::on_finishLoad_slot(bool loaded)
{
    deleteWaitBox();
    if (loaded)
        return;
    showMessageBox(this, QMessageBox::Critical, QStringLiteral("错误"), QStringLiteral("内存分配不足！\n确定退出阅读。"));
    m_onShelf = false;
    on_backShelf_slot();
}

void MainWindow::on_switchDouble_slot(bool doublePage)
{
    pdfView()->switchDouble(doublePage, fillsScreen());
}

void MainWindow::on_clearSearch_slot()
{
    deleteWaitBox();
    pdfView()->clearSearchHighlight();
}
