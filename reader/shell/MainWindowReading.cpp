// Opening a book from the shelf: the checks of its record and files, the reading right of a book that
// is not borrowed, and the download a book still needs before it can be read.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/net/DownloadThread.h"
#include "reader/net/FormBody.h"
#include "reader/engine/BookFileState.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/DownWait.h"
#include "reader/view/IconCover.h"
#include "reader/view/PdfPageView.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QDateTime>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// The reading right of a book that is not borrowed; the answer comes back as code 16.
QByteArray nonBorrowBody(const QString &bookPath, const QString &token)
{
    const QList<QPair<QString, QString>> items{{"BookId", QFileInfo(bookPath).baseName()},
                                               {"version", ReaderSettings::current().appVersion()},
                                               {"systemtype", "app"},
                                               {"devicetype", "Windows"},
                                               {"networktype", connectionStateText()},
                                               {"SessionId", token}};
    return formBody(items);
}

QMap<QString, QString> recordValues(const QDomNamedNodeMap &record)
{
    QMap<QString, QString> values;
    for (int i = 0; i < record.count(); ++i)
    {
        const QDomNode attribute = record.item(i);
        values.insert(attribute.nodeName(), attribute.nodeValue());
    }
    return values;
}

} // namespace

void MainWindow::setRecordAttribute(const QString &name, const QString &value)
{
    m_currentRecord.insert(name, value);
    const QString path = m_currentRecord.value("filepath");
    const QDomNamedNodeMap book = m_shelf.findBook("userid", userId(), "filepath", path);
    if (book.count() == 0)
        return;
    m_shelf.setAttribute(book, name, value);
    m_shelf.save();
}

void MainWindow::requestReadingRight()
{
    if (checkOffline())
        return;
    send(ServiceRequests::NonBorrow, nonBorrowBody(m_reading->bookPath(), QString::fromUtf8(token())), &MainWindow::onNonBorrowAnswer);
}

void MainWindow::on_bookClicked_slot(IconCover *cover, int state, bool fromButton)
{
    if (!cover || !m_shelfPage)
        return;
    const QString bookId = cover->bookId();
    QListWidgetItem *item = m_shelfPage->findTileItem(true, cover->filePath());
    if (!item)
        return;
    if (state != 1 && fromButton)
    {
        const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "bookid", bookId);
        if (record.namedItem("downloadURL").nodeValue().isEmpty())
        {
            openBook(item);
            return;
        }
        const QString folder = bookFolder(bookId);
        if (record.namedItem("qvbfflag").nodeValue() == "false" && !folder.isEmpty() &&
            !QFile::exists(QStringLiteral("%1/%2.dat").arg(folder, bookId)))
            requestCatalogue(bookId);
        toggleDownload(cover, item);
        return;
    }
    const bool sameBook = m_currentBookValues.value("bookid") == bookId;
    if ((m_downloading && m_downloadBookId == bookId) || (m_downloadRequested && sameBook))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书籍正在下载，请稍后再试"));
        return;
    }
    if (m_downloadRequested && !QFile::exists(cover->filePath()))
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    openBook(item);
}

void MainWindow::openBook(QListWidgetItem *item)
{
    if (m_readWidget || hasPendingDeletions() || m_openingItem || !item || !m_shelfList)
        return;
    IconCover *tile = m_shelfList->ensureTile(item);
    if (!tile)
        return;
    m_openingItem = item;
    m_currentCover = tile;
    const int state = tile->state();
    m_reading->setBookPath(tile->filePath());
    m_bookTitle = tile->bookName();
    const QString bookId = tile->bookId();
    if (!m_syncBookId.isEmpty() && m_syncBookId != bookId)
        return;

    m_shelf.load();
    const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "filepath", m_reading->bookPath());
    m_currentRecord = recordValues(record);
    const bool isLocal = m_currentRecord.value("local") == "true";
    const bool online = isOnline();

    if (bookfiles::bookKind(m_reading->bookPath(), bookId) == bookfiles::BookKind::OnlineEpub)
    {
        if (!online)
            showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                           QStringLiteral("需要联网才可以继续访问~"));
        else if (openWebPage(QStringLiteral("onlineepub"), true, bookId))
        {
            setRecordAttribute("readtime", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
            if (m_shelfPage)
                m_shelfPage->refreshTile(true, m_reading->bookPath(),
                                         m_shelf.findBook("userid", userId(), "filepath", m_reading->bookPath()));
            m_shelfController->markHistoryStale();
        }
        m_openingItem = nullptr;
        return;
    }

    if (QFile::exists(m_reading->bookPath()))
    {
        if (m_currentRecord.value("download") == "-1")
        {
            showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                           online ? QStringLiteral("书籍未下载完，请点击『继续下载』！")
                                  : QStringLiteral("网络连接已中断，请联网后再下载"));
            deleteWaitBox();
            m_openingItem = nullptr;
            return;
        }
        if (state == 0)
            setRecordAttribute("download", "1");
    }
    else
    {
        if (isLocal)
        {
            showMessageBox(this, QMessageBox::Warning, QStringLiteral("提示"),
                           QStringLiteral("该书为本地图书，请检查是否删除或移动到别处，确定删除书籍信息。"));
            m_openingItem = nullptr;
            on_bookDelete_slot(m_reading->bookPath(), bookId, false);
            return;
        }
        if (state != -2)
        {
            if (state == 0 && !online)
                showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                               QStringLiteral("网络连接已中断，请联网后再下载"));
            else
                startDownload();
            m_openingItem = nullptr;
            return;
        }
    }

    m_openedFromHistory = false;
    if (isLocal)
    {
        startReading();
        m_openingItem = nullptr;
        return;
    }
    if (online)
    {
        if (m_currentRecord.value("totalpagecount").isEmpty())
            requestRoleInfo(bookId);
        syncBook(bookId);
    }
    else
    {
        startReading();
    }
    m_openRequested = true;
}

void MainWindow::startReading()
{
    IconCover *tile = m_shelfList ? m_shelfList->findCover(m_currentRecord.value("filepath"), false) : nullptr;
    if (!tile)
    {
        m_openingItem = nullptr;
        return;
    }
    const QString fileType = tile->format();
    const QString bookId = tile->bookId();
    const bool complete = checkComplete(m_reading->bookPath());

    if (m_currentRecord.value("local") == "false" && m_currentRecord.value("readenable") == "false")
    {
        if (!isWithdrawnBoxOpen() && askQuestion(this, QMessageBox::Question, QStringLiteral("下架"),
                                                 QStringLiteral("该图书已下架，不可再阅读，是否进行本地删除？"),
                                                 QStringLiteral("是"), QStringLiteral("否")))
            on_bookDelete_slot(m_currentRecord.value("filepath"), m_currentRecord.value("bookid"), true);
        m_openingItem = nullptr;
        return;
    }

    // While a book is open the shelf tabs are out of reach ("退出阅读" is the way back); the title bar
    // takes its reading form before the reading view is laid out, so the pages are measured once.
    if (m_titleBar)
    {
        m_titleBar->setShelfMode(false, readingTitle());
        if (centralWidget() && centralWidget()->layout())
            centralWidget()->layout()->activate();
    }
    createReadWidget(fileType, tile->coverPath(), bookId);
    const bool pdfLike = fileType == "EBK" || fileType == "PDF";
    if (!fillsScreen() && pdfLike)
    {
        m_readWidget->setWindowNormal(false);
        m_readWidget->setSideBarVisible(false);
        m_readWidget->setSideBarShown(false);
    }
    m_readWidget->setBookFormat(fileType);
    m_readWidget->setReadProgress(tile->readProgress());
    m_readWidget->setAuthor(tile->elidedAuthor());
    m_readWidget->setBookName(tile->elidedTitle());
    m_readWidget->setPublisher(tile->elidedPublisher());
    m_readWidget->setPosition(tile->position());
    selectReadingPage();
    m_toolBar->setPageText(QString());
    m_toolBar->setBookFormat(fileType);
    m_toolBar->show();
    if (m_shelfPage)
    {
        const QDomNamedNodeMap record =
            m_shelf.findBook("userid", userId(), "filepath", m_currentRecord.value("filepath"));
        if (record.count() > 0)
            m_shelfPage->refreshTile(true, m_currentRecord.value("filepath"), record);
    }

    if (fileType != "QVBF")
        showWait(false, QStringLiteral("书籍加载中"));
    if (bookfiles::bookKind(m_reading->bookPath(), QString()) == bookfiles::BookKind::PdfFile)
    {
        openPdfBook(true);
        return;
    }
    m_readWidget->setFontClass(m_currentRecord.value("fontinfo"));
    if (!isOnline() || !isNotBorrowMode())
    {
        openDocument();
        return;
    }
    const QString returnTime = m_currentRecord.value("returntime");
    const QDateTime returnAt = QDateTime::fromString(returnTime, "yyyy-MM-dd hh:mm:ss");
    const bool expired = !returnTime.isEmpty() && returnAt.isValid() && returnAt < QDateTime::currentDateTime();
    if (m_currentRecord.value("downloadall") == "true" && expired)
    {
        // The reading right is renewed first; the answer opens the document.
        showWait(false, QStringLiteral("书籍加载中"));
        requestReadingRight();
        return;
    }
    openDocument();
    if (returnTime.isEmpty() && complete)
        requestReadingRight();
}

bool MainWindow::checkComplete(const QString &path)
{
    const bool complete = bookfiles::filesComplete(path);
    const QString correction = bookfiles::downloadAllCorrection(complete, m_currentRecord.value("downloadall"));
    if (!correction.isEmpty())
        setRecordAttribute("downloadall", correction);
    return complete;
}

bool MainWindow::isWithdrawnBoxOpen() const
{
    for (const QMessageBox *box : findChildren<QMessageBox *>())
        if (box->text().contains(QStringLiteral("该图书已下架")))
            return true;
    return false;
}

bool MainWindow::isLastPageOfBook(int page)
{
    return bookfiles::isLastPageOfBook(page, m_currentRecord.value("totalpagecount"), pdfView()->totalPages(),
                                       checkComplete(m_reading->bookPath()), m_currentRecord.value("downloadall"), m_reading->bookPath());
}

bool MainWindow::isSingleFileBook(const QString &path) const
{
    return bookfiles::isSingleFileBook(path);
}

void MainWindow::closeMessageBoxes(bool all)
{
    for (QMessageBox *box : findChildren<QMessageBox *>())
        if (box->isVisible() && (all || !box->text().contains(QStringLiteral("是否跳转到上次阅读位置"))))
            box->hide();
}

void MainWindow::toggleDownload(IconCover *cover, QListWidgetItem *item)
{
    if (!cover)
        return;
    const QString bookId = cover->bookId();
    const QString action = cover->actionText();
    const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "bookid", bookId);
    if (action.isEmpty() || action == QStringLiteral("暂停下载"))
    {
        QMap<QString, QString> values;
        if (attributeValue(record, "qvbfflag") == "false" && downloader())
            values.insert("part", QString::number(downloader()->currentPart()));
        stopDownloader();
        if (waitBox())
        {
            waitBox()->setText(QString());
            waitBox()->setDialogMode(true);
        }
        values.insert("download", "-1");
        values.insert("downprogress", QString::number(cover->downloadProgressValue()));
        if (m_fullDownload)
            values.insert("downloadall", "false");
        if (record.count() > 0)
        {
            m_shelf.setAttributes(record, values);
            m_shelf.save();
        }
        m_downloading = false;
        m_downloadIdle = true;
        m_downloadRequested = false;
        cover->setDownloading(false);
        return;
    }
    if (action == QStringLiteral("开始阅读"))
    {
        if (!(m_downloading && m_downloadBookId == bookId))
            openBook(item);
        return;
    }
    if (m_downloading && m_downloadBookId != bookId)
    {
        cover->setDownloading(false);
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                       QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    if (record.count() == 0)
        return;
    if (attributeValue(record, "downloadall") == "false")
        m_fullDownload = true;
    m_currentBookValues.insert("bookid", bookId);
    m_shelf.setAttribute(record, "download", "-1");
    m_shelf.save();
    m_currentRecord = recordValues(record);
    startDownload();
}

void MainWindow::onNonBorrowAnswer(const ServiceAnswer &reply)
{
    const QVariantMap &answer = reply.values;
    const int status = reply.status;
    const QString &message = reply.message;
    deleteWaitBox();
    if (m_readWidget)
        onNonBorrowReply(status, message, answer);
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
        m_bookOperation.offer.purchase = data.value("purchase").toBool();
        m_bookOperation.offer.freePda = data.value("freepda").toBool();
        m_bookOperation.offer.reserve = data.value("reserve").toBool();
        m_readRules.message = message;
        if (m_readWidget && m_readWidget->document())
        {
            const BookOffer &offer = m_bookOperation.offer;
            showOfferBox(offer.reserve, offer.purchase, offer.freePda);
            return;
        }
        deleteWaitBox();
        openDocument();
        return;
    }
    if (code == 1)
    {
        const bool complete = checkComplete(m_reading->bookPath());
        const bool returnTimeWasEmpty = m_currentRecord.value("returntime").isEmpty();
        if (data.value("resultentity").toMap().value("Result").toBool())
            setRecordAttribute("returntime", data.value("ResponseData").toMap().value("ReturnTime").toString());
        const bool documentOpen = m_readWidget && (m_readWidget->document() || !pdfView()->pages().isEmpty());
        if (returnTimeWasEmpty && complete && documentOpen)
            return;
        if (!complete)
        {
            if (m_downloading)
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
                openDocument();
            else if (pdfView()->pages().size() < totalPages)
                continueDownload(false);
        }
        else if (fileType == "1" && m_readWidget && !m_readWidget->document())
        {
            openDocument();
        }
        return;
    }
    if (code == -1)
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("提示"), message);
        m_nonBorrowRefused = true;
        deleteWaitBox();
        openDocument();
    }
}

void MainWindow::continueDownload(bool whole)
{
    if (m_shelfList && !m_shelfList->isListView())
        showWait(false, QStringLiteral("下载中..."));
    if (whole)
    {
        m_fullDownload = true;
        m_currentBookValues.insert("bookid", m_currentRecord.value("bookid"));
        editBook(QStringLiteral("Download"));
        return;
    }
    if (m_currentRecord.value("downloadall") != "true")
        setRecordAttribute("downloadall", "true");
    on_backShelf_slot();
}
