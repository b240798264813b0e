/*
 * Runs the download of one book at a time, from the wish to the finished shelf record. A book with
 * a known address starts at once; for one without, a "Download" operation is asked for, and
 * startOperation() or startListed() goes on with what the service offered. These ways meet in
 * startFile(), which gives the controller a job, and finish() writes the result to the shelf and
 * resets the state. The flags in m_state keep a second start out, so each way out has to clear
 * what it set.
 */
#include "reader/shell/DownloadFlow.h"

#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/data/ShelfBook.h"
#include "reader/engine/BookFileState.h"
#include "reader/net/DownloadThread.h"
#include "reader/shell/ServiceBookInfo.h"

#include <QDir>
#include <QFile>

#include <algorithm>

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

DownloadFlow::DownloadFlow(DefaultShelf &shelf, DownloadsController &controller, QObject *parent)
    : QObject(parent), m_shelf(shelf), m_controller(controller)
{
}

DownloadFlow::~DownloadFlow() = default;

QDomNamedNodeMap DownloadFlow::bookRecord(const QString &bookId) const
{
    return m_shelf.findBook("userid", m_host.userId(), "bookid", bookId);
}

QString DownloadFlow::address(const QString &url, const QString &bookId, const QString &pages, const QString &kind,
                              int part) const
{
    return DownloadsController::downloadAddress(url, bookId, m_host.token(), m_host.apiBase(), pages, kind, part);
}

void DownloadFlow::start(const ShelfBook &book)
{
    const QString bookId = book.bookId;
    if (m_state.downloading)
    {
        // One download at a time: a second start of the same book must not run it twice.
        emit signal_message(QMessageBox::Warning, QStringLiteral("警告"),
                            bookId == m_state.bookId ? QStringLiteral("当前书籍正在下载，请稍候再试")
                                                     : QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        return;
    }
    // Without an address there is nothing to fetch yet, so the service is asked for one and this
    // start ends here.
    if (book.downloadUrl.isEmpty())
    {
        request(bookId);
        return;
    }
    // Only the exact value "false" asks for the catalogue, and an existing .dat file in the book's
    // folder spares the request.
    if (book.qvbfFlag == "false")
    {
        const QString folder = m_host.bookFolder(bookId);
        if (!folder.isEmpty() && !QFile::exists(QStringLiteral("%1/%2.dat").arg(folder, bookId)))
            emit signal_catalogueWanted(bookId);
    }
    m_state.requested = true;
    emit signal_waitWanted();
    emit signal_bookInHand(bookId, true);
    // The worker is created before the entry's progress is asked for and before startFile() hands
    // over the job; startOperation() and startListed() keep the same order.
    m_controller.createWorker();
    emit signal_entryProgressWanted(bookId);
    downloadRecord(bookId, bookRecord(bookId));
}

void DownloadFlow::request(const QString &bookId)
{
    // An operation still pending blocks as much as a running download, so repeated clicks do not
    // send the operation twice.
    if (m_state.downloading || m_state.operationPending)
        return;
    m_state.requested = true;
    emit signal_waitWanted();
    emit signal_bookInHand(bookId, true);
    m_state.fullDownload = false;
    // Stays set until a failed start, finish(), clearForOpening() or an unrequested startListed()
    // clears it.
    m_state.operationPending = true;
    emit signal_operationWanted(QStringLiteral("Download"));
}

void DownloadFlow::downloadRecord(const QString &bookId, const QDomNamedNodeMap &record)
{
    const QString pages = attributeValue(record, "totalpagecount");
    const int part = attributeValue(record, "part").toInt();
    const QString url = attributeValue(record, "downloadURL");
    // A part number wins over the streaming flag: part 3 gives the kind "3" whatever the flag
    // says. With part 0, or text that is no number, the flag decides between "qvbf" and "ebk".
    const QString kind = part >= 1                                      ? QString::number(part)
                         : attributeValue(record, "qvbfflag") == "true" ? "qvbf"
                                                                        : "ebk";
    startFile(bookId, address(url, bookId, pages, kind, part), kind, part);
}

void DownloadFlow::startFile(const QString &bookId, const QString &url, const QString &kind, int part)
{
    const QString folder = m_host.bookFolder(bookId);
    const QDomNamedNodeMap record = bookRecord(bookId);
    DownloadsController::Job job;
    job.bookId = bookId;
    job.url = url;
    // Without a folder no path is made up from the id alone: the job goes to the controller with
    // an empty target.
    job.target = folder.isEmpty() ? QString() : DownloadsController::downloadTarget(folder, bookId, kind);
    job.container = DownloadsController::isContainerKind(kind);
    job.part = part;
    job.totalPages = attributeValue(record, "totalpagecount").toInt();
    job.expectedSize = attributeValue(record, "filesize").toLongLong();
    job.state = attributeValue(record, "download").toInt();
    job.savedProgress = attributeValue(record, "downprogress").toInt();
    // A refused job undoes the wish and the pending operation, stops the controller and closes the
    // wait box. Without this, the pending flag would make request() return silently from then on.
    if (!m_controller.start(job))
    {
        emit signal_message(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("无法下载，文件被占用。"));
        m_state.requested = false;
        m_state.operationPending = false;
        stop();
        emit signal_waitDone();
        return;
    }
    // Set only once the controller has taken the job, so a refused one never counts as running.
    // finish() finds the book's record through this id.
    m_state.bookId = bookId;
    m_state.downloading = true;
    m_state.idle = false;
}

// Records the book as fully downloaded without any transfer. The part is emptied so that a later
// start does not take the book for a container to be continued at that part.
void DownloadFlow::markSingleFileComplete(const QString &bookId)
{
    m_state.idle = true;
    m_state.requested = false;
    const QDomNamedNodeMap record = bookRecord(bookId);
    if (record.isEmpty())
        return;
    m_shelf.setAttributes(record, {{"part", QString()}, {"downloadall", "true"}, {"download", "1"}});
    m_shelf.save();
}

QString DownloadFlow::pointRecordAtDownload(const QDomNamedNodeMap &record, const QString &bookId)
{
    const QString target =
        QDir::toNativeSeparators(DownloadsController::downloadTarget(m_host.bookFolder(bookId), bookId, "qvbf"));
    // Without a record nothing is saved or signalled, but the caller still gets the path at which
    // the file will be written.
    if (record.isEmpty())
        return target;
    m_shelf.setAttribute(record, "filepath", target);
    m_shelf.save();
    emit signal_fileMoved(bookId, target);
    return target;
}

void DownloadFlow::startOperation(const BookOperation &operation, bool borrowed, const QString &bookPath,
                                  const QString &currentBookId)
{
    const auto [qvbf, url, pages] = operationDownload(operation, borrowed);
    QDomNamedNodeMap record;
    // The record is looked up by file path first and by the current id second. When one is found,
    // its own bookid is used from here on, even if it differs from the id passed in.
    if (!bookPath.isEmpty())
        record = m_shelf.findBook("userid", m_host.userId(), "filepath", bookPath);
    if (record.isEmpty())
        record = bookRecord(currentBookId);
    const QString bookId = record.isEmpty() ? currentBookId : attributeValue(record, "bookid");
    // Either gap makes a download impossible, so the flags are cleared and the wait box is closed
    // before any worker is created.
    if (bookId.isEmpty() || url.isEmpty())
    {
        emit signal_message(QMessageBox::Warning, QStringLiteral("错误"),
                            QStringLiteral("无法获得下载地址，下载失败。"));
        m_state.requested = false;
        m_state.operationPending = false;
        emit signal_waitDone();
        return;
    }
    emit signal_bookInHand(bookId, false);
    m_controller.createWorker();
    emit signal_entryProgressWanted(bookId);
    if (qvbf)
    {
        // The record and the window learn the new path before the transfer starts, so both already
        // name the file that the job will write.
        emit signal_bookFileChanged(pointRecordAtDownload(record, bookId));
        startFile(bookId, address(url, bookId, pages, "qvbf", 0), "qvbf");
        return;
    }
    // A book that is a single file already in hand needs no parts: its record is marked complete
    // and no job starts.
    if (!bookPath.isEmpty() && bookfiles::isSingleFileBook(bookPath))
    {
        markSingleFileComplete(currentBookId);
        return;
    }
    // Parts count from 1 here: a missing or zero part starts at 1, while a saved part 4 gives the
    // kind "4" and goes on from there.
    const int part = std::max(1, attributeValue(record, "part").toInt());
    startFile(bookId, address(url, bookId, pages, "part", part), QString::number(part), part);
}

void DownloadFlow::startListed(const BookOperation &operation, bool borrowed, const QString &bookId)
{
    const auto [qvbf, url, pages] = operationDownload(operation, borrowed);
    // The same answer arrives whether or not the user wants the file now. With the wish set the
    // download starts; without it the controller is stopped, the pending operation cleared and the
    // wait box closed.
    if (m_state.requested)
    {
        emit signal_bookInHand(bookId, false);
        // The listed record names the preview file; the book itself is written beside it.
        if (qvbf)
            pointRecordAtDownload(bookRecord(bookId), bookId);
        m_controller.createWorker();
        emit signal_entryProgressWanted(bookId);
        // A container left unfinished at a part goes on from that part.
        const int part = qvbf ? 0 : attributeValue(bookRecord(bookId), "part").toInt();
        if (part >= 1)
        {
            startFile(bookId, address(url, bookId, pages, "part", part), QString::number(part), part);
            return;
        }
        const QString kind = qvbf ? "qvbf" : "ebk";
        startFile(bookId, address(url, bookId, pages, kind, 0), kind, 0);
        return;
    }
    stop();
    m_state.operationPending = false;
    emit signal_waitDone();
}

// Settles the book's record once the worker has ended, and returns false with nothing changed when
// there is no worker. What the worker and m_state know is read first, because the reset at the end
// clears the book id and stops the controller.
bool DownloadFlow::finish()
{
    CDownloadThread *worker = m_controller.worker();
    if (!worker)
        return false;
    const QString fileName = worker->fileName();
    const QString bookId = m_state.bookId;
    const QDomNamedNodeMap record = bookRecord(bookId);
    const CDownloadThread::Failure failure = worker->failure();
    // A container part the service lacks after earlier files came leaves the book unfinished here, with
    // what came, to go on from that part: only a book of which nothing came goes back.
    const bool arrived = worker->somethingArrived();
    const bool nothingForTheBook = worker->sentNothingForTheBook();
    // Arrived data takes precedence over the removal below, so a partly fetched book is never
    // taken off the shelf here.
    if (arrived && !record.isEmpty())
    {
        // The last file counts as complete only if the worker also reports no failure; the
        // progress and current part go along for the record.
        const QMap<QString, QString> values = DownloadsController::finishedRecord(
            fileName, worker->lastFileComplete() && failure == CDownloadThread::Failure::None, m_state.fullDownload,
            m_controller.progress(), worker->currentPart());
        m_shelf.setAttributes(record, values);
        m_shelf.save();
        emit signal_written(record, values.value("download") == "1");
    }
    else if (nothingForTheBook)
    {
        // The service sent nothing for the book: it leaves the shelf and goes back.
        const QString path = QDir::toNativeSeparators(fileName);
        const QString filePath = attributeValue(record, "filepath");
        // Signalled before the removal, while the shelf still has the record. The record's own
        // path is preferred, and the worker's file name stands in when the record has none.
        emit signal_failed(bookId, filePath.isEmpty() ? path : filePath);
        m_shelf.removeBook("userid", m_host.userId(), "bookid", bookId);
        m_shelf.save();
        emit signal_bookRemoved(bookId);
    }
    // A failure of the network or of this machine changes nothing of the loan or the shelf: the book stays,
    // with what arrived, to be fetched again (the owner tells the person and offers that).
    m_state.fullDownload = false;
    // The state is cleared after the signals above, so their receivers still see the download as
    // running; from here a new start is accepted.
    m_state.downloading = false;
    m_state.bookId.clear();
    m_state.requested = false;
    m_state.idle = true;
    m_state.operationPending = false;
    stop();
    return true;
}

// Resets the running and pending state without stopping the controller, and leaves the download
// wish and the full-download flag as they are.
void DownloadFlow::clearForOpening()
{
    m_state.downloading = false;
    m_state.bookId.clear();
    m_state.progressConnected = false;
    m_state.operationPending = false;
}

void DownloadFlow::stop()
{
    // Cleared along with the stop, so that the next worker's progress is not taken for connected
    // already.
    m_state.progressConnected = false;
    m_controller.stop();
}
