// Book downloads of the main window: which file comes from which address, the worker on its own thread,
// the progress on the book's shelf entry and the end of a download.
#include "reader/shell/MainWindow.h"

#include "reader/data/DomDocument.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/DownloadsController.h"
#include "reader/engine/BookFileState.h"
#include "reader/data/FileLog.h"
#include "reader/shell/ShelfPage.h"
#include "reader/view/DownWait.h"
#include "reader/view/ShelfList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

// What the download of the book in operation comes from: the offer of a borrowed book, or the download
// information otherwise: whether the book is streamed, its address and its page count.
struct OperationDownload
{
    bool qvbf = false;
    QString url;
    QString pages;
};

OperationDownload operationDownload(const BookOperation &operation, bool borrowed)
{
    if (borrowed)
        return {operation.offer.streamingReadFlag, operation.offer.downloadUrl(), operation.offer.totalPage};
    return {operation.download.streamingReadFlag, operation.download.downloadUrl(), operation.download.totalPage};
}

} // namespace

void MainWindow::startDownload()
{
    const QString bookId = m_currentRecord.value("bookid");
    if (m_downloading)
    {
        // One download at a time: a second start of the same book must not run it twice.
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                       bookId == m_downloadBookId ? QStringLiteral("当前书籍正在下载，请稍候再试")
                                                  : QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    if (m_currentRecord.value("downloadURL").isEmpty())
    {
        requestDownload(bookId);
        return;
    }
    if (m_currentRecord.value("qvbfflag") == "false")
    {
        const QString folder = bookFolder(bookId);
        if (!folder.isEmpty() && !QFile::exists(QStringLiteral("%1/%2.dat").arg(folder, bookId)))
            requestCatalogue(bookId);
    }
    m_downloadRequested = true;
    if (m_coverView)
        showWait(false, QStringLiteral("下载中..."));
    if (m_currentBookValues.value("bookid") != bookId)
        m_currentBookValues.insert("bookid", bookId);
    m_requestForOpenBook = false;
    createDownloader();
    connectTileProgress(bookId);
    downloadRecord(m_shelf.findBook("userid", userId(), "bookid", bookId));
}

void MainWindow::requestDownload(const QString &bookId)
{
    if (m_downloading || m_operationPending)
        return;
    m_downloadRequested = true;
    if (m_coverView)
        showWait(false, QStringLiteral("下载中..."));
    m_currentBookValues.insert("bookid", bookId);
    m_requestForOpenBook = false;
    m_fullDownload = false;
    m_operationPending = true;
    editBook(QStringLiteral("Download"));
}

void MainWindow::createDownloader()
{
    m_downloads->createWorker();
}

void MainWindow::createDownloadsController()
{
    if (!m_downloads)
        m_downloads = new DownloadsController(this);
    connect(m_downloads, &DownloadsController::finished, this, &MainWindow::on_finishDownload_slot);
    // Progress arrives on the window; the shelf page shows it on the entry of the book downloaded, wherever
    // that entry is after the shelf was shown again.
    connect(m_downloads, &DownloadsController::progressed, this, [this](qreal percent, const QString &speed) {
        if (m_shelfPage)
            m_shelfPage->forwardProgress(percent, speed);
    });
}

DownloadsController &MainWindow::downloads() const
{
    return *m_downloads;
}

CDownloadThread *MainWindow::downloader() const
{
    return m_downloads->worker();
}

void MainWindow::connectTileProgress(const QString &bookId)
{
    if (m_progressConnected || !downloader() || !m_shelfPage)
        return;
    if (!m_shelfPage->shownBook(false, bookId))
        return;
    m_shelfPage->showDownloadOf(bookId);
    m_shelfPage->updateBook(false, bookId, m_shelf.findBook("userid", userId(), "bookid", bookId));
    m_progressConnected = true;
}

void MainWindow::downloadRecord(const QDomNamedNodeMap &record)
{
    const QString pages = attributeValue(record, "totalpagecount");
    const int part = attributeValue(record, "part").toInt();
    const QString url = attributeValue(record, "downloadURL");
    if (part < 1)
    {
        buildDownloadUrl(url, pages, attributeValue(record, "qvbfflag") == "true" ? "qvbf" : "ebk", part);
        return;
    }
    buildDownloadUrl(url, pages, QString::number(part), part);
}

void MainWindow::buildDownloadUrl(const QString &url, const QString &pageCount, const QString &kind, int part)
{
    const QString bookId = m_currentBookValues.value("bookid");
    const QString address = DownloadsController::downloadAddress(url, bookId, QString::fromUtf8(token()),
                                                                 serviceBase() + "/api", pageCount, kind, part);
    startDownloadFile(bookId, address, kind, part);
}

void MainWindow::startDownloadFile(const QString &bookId, const QString &url, const QString &kind, int part)
{
    const QString folder = bookFolder(bookId);
    const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "bookid", bookId);
    DownloadsController::Job job;
    job.bookId = bookId;
    job.url = url;
    job.target = folder.isEmpty() ? QString() : DownloadsController::downloadTarget(folder, bookId, kind);
    job.container = DownloadsController::isContainerKind(kind);
    job.part = part;
    job.totalPages = attributeValue(record, "totalpagecount").toInt();
    job.expectedSize = attributeValue(record, "filesize").toLongLong();
    job.state = attributeValue(record, "download").toInt();
    job.savedProgress = attributeValue(record, "downprogress").toInt();
    if (!m_downloads->start(job))
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("无法下载，文件被占用。"));
        m_downloadRequested = false;
        m_operationPending = false;
        stopDownloader();
        deleteWaitBox();
        return;
    }
    m_downloadBookId = bookId;
    m_downloading = true;
    m_downloadIdle = false;
}

void MainWindow::markSingleFileComplete()
{
    m_downloadIdle = true;
    m_downloadRequested = false;
    const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "bookid", currentBookId());
    if (record.isEmpty())
        return;
    m_shelf.setAttributes(record, {{"part", QString()}, {"downloadall", "true"}, {"download", "1"}});
    m_shelf.save();
}

QString MainWindow::pointRecordAtDownload(const QDomNamedNodeMap &record, const QString &bookId)
{
    const QString target = QDir::toNativeSeparators(DownloadsController::downloadTarget(bookFolder(bookId), bookId, "qvbf"));
    if (record.isEmpty())
        return target;
    m_shelf.setAttribute(record, "filepath", target);
    m_shelf.save();
    if (m_shelfPage)
        m_shelfPage->updateBook(false, bookId, record);
    return target;
}

void MainWindow::startOperationDownload()
{
    const auto [qvbf, url, pages] = operationDownload(m_bookOperation, m_editCondition == 1);
    QDomNamedNodeMap record;
    if (!m_reading->bookPath().isEmpty())
        record = m_shelf.findBook("userid", userId(), "filepath", m_reading->bookPath());
    if (record.isEmpty())
        record = m_shelf.findBook("userid", userId(), "bookid", currentBookId());
    const QString bookId = record.isEmpty() ? currentBookId() : attributeValue(record, "bookid");
    if (bookId.isEmpty() || url.isEmpty())
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"),
                       QStringLiteral("无法获得下载地址，下载失败。"));
        m_downloadRequested = false;
        m_operationPending = false;
        deleteWaitBox();
        return;
    }
    m_currentBookValues.insert("bookid", bookId);
    createDownloader();
    connectTileProgress(bookId);
    const QString token = QString::fromUtf8(this->token());
    const QString apiBase = serviceBase() + "/api";
    if (qvbf)
    {
        m_reading->setBookPath(pointRecordAtDownload(record, bookId));
        startDownloadFile(bookId, DownloadsController::downloadAddress(url, bookId, token, apiBase, pages, "qvbf", 0),
                          "qvbf");
        return;
    }
    if (!m_reading->bookPath().isEmpty() && bookfiles::isSingleFileBook(m_reading->bookPath()))
    {
        markSingleFileComplete();
        return;
    }
    const int part = std::max(1, attributeValue(record, "part").toInt());
    startDownloadFile(bookId, DownloadsController::downloadAddress(url, bookId, token, apiBase, pages, "part", part),
                      QString::number(part), part);
}

void MainWindow::startListedDownload()
{
    const auto [qvbf, url, pages] = operationDownload(m_bookOperation, m_editCondition == 1);
    const QString bookId = m_currentBookValues.value("bookid");
    if (m_downloadRequested)
    {
        m_currentBookValues.insert("bookid", bookId);
        // The listed record names the preview file; the book itself is written beside it.
        if (qvbf)
            pointRecordAtDownload(m_shelf.findBook("userid", userId(), "bookid", bookId), bookId);
        createDownloader();
        connectTileProgress(bookId);
        buildDownloadUrl(url, pages, qvbf ? "qvbf" : "ebk", 0);
        return;
    }
    stopDownloader();
    m_operationPending = false;
    deleteWaitBox();
}

void MainWindow::on_finishDownload_slot()
{
    closeMessageBoxes(false);
    CDownloadThread *worker = downloader();
    if (!worker)
        return;
    const QString fileName = worker->fileName();
    const QDomNamedNodeMap record = m_shelf.findBook("userid", userId(), "bookid", m_downloadBookId);
    if (QFileInfo(fileName).size() > 0 && !record.isEmpty())
    {
        const QMap<QString, QString> values = DownloadsController::finishedRecord(
            fileName, worker->lastFileComplete(), m_fullDownload, m_downloads->progress(), worker->currentPart());
        m_shelf.setAttributes(record, values);
        m_shelf.save();
        const std::optional<ShelfEntry> item =
            m_shelfPage ? m_shelfPage->bookEntry(true, attributeValue(record, "filepath")) : std::nullopt;
        if (m_openedFromHistory && item && values.value("download") == "1")
        {
            // The user asked for this book on the history page and waits for it to open.
            m_downloading = false;
            m_downloadBookId.clear();
            m_progressConnected = false;
            m_operationPending = false;
            openBook(item->book);
        }
        else if (m_shelfPage)
        {
            m_shelfPage->refreshBook(true, attributeValue(record, "filepath"), record);
        }
    }
    else
    {
        const QString bookId = m_downloadBookId;
        const QString path = QDir::toNativeSeparators(fileName);
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("下载"), QStringLiteral("下载失败。"));
        const QString filePath = attributeValue(record, "filepath");
        returnBooks({filePath.isEmpty() ? path : filePath});
        removeFailedBook(bookId, path);
    }
    m_fullDownload = false;
    m_downloading = false;
    m_downloadBookId.clear();
    m_currentBookValues.clear();
    m_requestForOpenBook = true;
    m_downloadRequested = false;
    m_downloadIdle = true;
    m_offerBoxArmed = true;
    m_operationPending = false;
    m_openingBookId.reset();
    stopDownloader();
    deleteWaitBox();
}

void MainWindow::removeFailedBook(const QString &bookId, const QString &)
{
    m_shelf.removeBook("bookid", bookId, "userid", userId());
    m_shelf.save();
    if (m_shelfList)
        m_shelfList->removeBook(bookId, true);
}

void MainWindow::stopDownloader()
{
    m_progressConnected = false;
    m_downloads->stop();
}
