// Opening a book from the shelf, as the window sees it: the book clicked, its record handed to the opener,
// the answer about the reading right of a book that is not borrowed, and the download a book still needs
// before it can be read.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/view/DownWait.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ShelfTileLook.h"

#include <QFileInfo>

void MainWindow::openBook(const ShelfBook &book)
{
    if (book.filePath.isEmpty() || !m_shelfScreen->list() || m_opener->isBusy(m_openingBookId.has_value()))
        return;
    shelf().load();
    m_opener->open(book, shelf().findBook("userid", userId(), "filepath", book.filePath));
}

void MainWindow::startReading()
{
    m_opener->startReading();
}

void MainWindow::closeMessageBoxes(bool all)
{
    for (QMessageBox *box : findChildren<QMessageBox *>())
        if (box->isVisible() && (all || !box->text().contains(QStringLiteral("是否跳转到上次阅读位置"))))
            box->hide();
}

void MainWindow::onNonBorrowReply(int code, const QString &message, const QVariantMap &data)
{
    if (code == 3)
    {
        if (message.isEmpty())
        {
            showMessageBox(this, QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("未获得内容"));
            return;
        }
        m_lending->operations().operation().offer.purchase = data.value("purchase").toBool();
        m_lending->operations().operation().offer.freePda = data.value("freepda").toBool();
        m_lending->operations().operation().offer.reserve = data.value("reserve").toBool();
        m_readRules.message = message;
        if (readWidget() && readWidget()->document())
        {
            const BookOffer &offer = m_lending->operations().operation().offer;
            m_lending->offers().showOfferBox(offer.reserve, offer.purchase, offer.freePda);
            return;
        }
        deleteWaitBox();
        m_opener->openDocument();
        return;
    }
    if (code == 1)
    {
        const bool complete = m_opener->checkComplete(m_reading->bookPath());
        const bool returnTimeWasEmpty = m_currentRecord.value("returntime").isEmpty();
        if (data.value("resultentity").toMap().value("Result").toBool())
            m_opener->setRecordAttribute("returntime", data.value("ResponseData").toMap().value("ReturnTime").toString());
        const bool documentOpen = readWidget() && (readWidget()->document() || !pdfView()->pages().isEmpty());
        if (returnTimeWasEmpty && complete && documentOpen)
            return;
        if (!complete)
        {
            if (m_lending->flow().state().downloading)
                showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                               QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
            else
                m_lending->continueDownload(true);
            return;
        }
        const QString fileType = m_currentRecord.value("filetype");
        const int totalPages = m_currentRecord.value("totalpagecount").toInt();
        if (fileType == "0")
        {
            if (pdfView()->pages().isEmpty())
                m_opener->openDocument();
            else if (pdfView()->pages().size() < totalPages)
                m_lending->continueDownload(false);
        }
        else if (fileType == "1" && readWidget() && !readWidget()->document())
        {
            m_opener->openDocument();
        }
        return;
    }
    if (code == -1)
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("提示"), message);
        m_opener->setReadingRightRefused();
        deleteWaitBox();
        m_opener->openDocument();
    }
}
