// The main window's side of the paged view of PDF books: making it, what it reports (the book read or
// not, the last page reached, every page of a container there) and the page mode, which depends on the
// window's size.
#include "reader/shell/MainWindow.h"

#include "reader/shell/SystemHelpers.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"

void MainWindow::createPdfView()
{
    m_pdfView = std::make_unique<PdfPageView>(this);
    m_pdfView->setLastPageRule([this](int page) { return isLastPageOfBook(page); });
    m_pdfView->setMemoryTrim(trimWorkingSet);
    connect(m_pdfView.get(), &PdfPageView::signal_loadFinished, this, &MainWindow::on_finishLoad_slot);
    connect(m_pdfView.get(), &PdfPageView::signal_lastPageShown, this, &MainWindow::on_endReading_slot);
    connect(m_pdfView.get(), &PdfPageView::signal_waitDone, this, &MainWindow::deleteWaitBox);
    connect(m_pdfView.get(), &PdfPageView::signal_allPagesLoaded, this, [this] {
        if (m_currentRecord.value("downloadall") != "true")
            setRecordAttribute("downloadall", "true");
    });
}

void MainWindow::createPdfArea()
{
    m_pdfView->create(m_readWidget, m_toolBar);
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
    m_pdfView->switchDouble(doublePage, fillsScreen());
}

void MainWindow::on_clearSearch_slot()
{
    deleteWaitBox();
    m_pdfView->clearSearchHighlight();
}
