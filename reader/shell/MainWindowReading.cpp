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

void MainWindow::on_bookClicked_slot(const ShelfEntry &cover, bool fromButton)
{
    const QString bookId = cover.bookId();
    const int state = cover.state();
    if (state != 1 && fromButton)
    {
        const QDomNamedNodeMap record = shelf().findBook("userid", userId(), "bookid", bookId);
        if (record.namedItem("downloadURL").nodeValue().isEmpty())
        {
            openBook(cover.book);
            return;
        }
        const QString folder = bookFolder(bookId);
        if (record.namedItem("qvbfflag").nodeValue() == "false" && !folder.isEmpty() &&
            !QFile::exists(QStringLiteral("%1/%2.dat").arg(folder, bookId)))
            m_bookRequests->requestCatalogue(bookId);
        toggleDownload(cover);
        return;
    }
    const bool sameBook = m_currentBookValues.value("bookid") == bookId;
    if ((m_lending->flow().state().downloading && m_lending->flow().state().bookId == bookId) ||
        (m_lending->flow().state().requested && sameBook))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书籍正在下载，请稍后再试"));
        return;
    }
    if (m_lending->flow().state().requested && !QFile::exists(cover.filePath()))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    openBook(cover.book);
}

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

void MainWindow::toggleDownload(const ShelfEntry &cover)
{
    const QString bookId = cover.bookId();
    const QString action = cover.actionText();
    const QDomNamedNodeMap record = shelf().findBook("userid", userId(), "bookid", bookId);
    if (action.isEmpty() || action == QStringLiteral("暂停下载"))
    {
        QMap<QString, QString> values;
        if (attributeValue(record, "qvbfflag") == "false" && m_lending->flow().worker())
            values.insert("part", QString::number(m_lending->flow().worker()->currentPart()));
        m_lending->stopDownload();
        if (waitBox())
        {
            waitBox()->setText(QString());
            waitBox()->setDialogMode(true);
        }
        values.insert("download", "-1");
        values.insert("downprogress", QString::number(cover.downloadProgressValue()));
        if (m_lending->flow().state().fullDownload)
            values.insert("downloadall", "false");
        if (record.count() > 0)
        {
            shelf().setAttributes(record, values);
            shelf().save();
        }
        m_lending->flow().state().downloading = false;
        m_lending->flow().state().idle = true;
        m_lending->flow().state().requested = false;
        if (m_shelfScreen->page())
            m_shelfScreen->page()->showPaused(bookId, record);
        return;
    }
    if (action == QStringLiteral("开始阅读"))
    {
        if (!(m_lending->flow().state().downloading && m_lending->flow().state().bookId == bookId))
            openBook(cover.book);
        return;
    }
    if (m_lending->flow().state().downloading && m_lending->flow().state().bookId != bookId)
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    if (record.count() == 0)
        return;
    if (attributeValue(record, "downloadall") == "false")
        m_lending->flow().state().fullDownload = true;
    m_currentBookValues.insert("bookid", bookId);
    shelf().setAttribute(record, "download", "-1");
    shelf().save();
    m_currentRecord = attributeValues(record);
    m_lending->startDownload();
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
                continueDownload(true);
            return;
        }
        const QString fileType = m_currentRecord.value("filetype");
        const int totalPages = m_currentRecord.value("totalpagecount").toInt();
        if (fileType == "0")
        {
            if (pdfView()->pages().isEmpty())
                m_opener->openDocument();
            else if (pdfView()->pages().size() < totalPages)
                continueDownload(false);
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

void MainWindow::continueDownload(bool whole)
{
    if (m_shelfScreen->list() && !m_shelfScreen->list()->isListView())
        showWait(false, QStringLiteral("下载中..."));
    if (whole)
    {
        m_lending->flow().state().fullDownload = true;
        m_currentBookValues.insert("bookid", m_currentRecord.value("bookid"));
        editBook(QStringLiteral("Download"));
        return;
    }
    if (m_currentRecord.value("downloadall") != "true")
        m_opener->setRecordAttribute("downloadall", "true");
    on_backShelf_slot();
}
