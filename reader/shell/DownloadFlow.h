#pragma once

// The download of a shelf book from start to end: which book, its file and address, the state the
// reader keeps about it (one download at a time, a book operation asked for, the whole book wanted),
// and what the shelf record says once the worker ended. The worker itself is the downloads
// controller's. The owner answers a few questions about the account through the Host and does what
// concerns the window (waits, boxes, shelf entries, opening) when the signals ask.

#include "reader/shell/DownloadsController.h"

#include <QDomNamedNodeMap>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class CDownloadThread;
class DefaultShelf;
struct BookOperation;
struct ShelfBook;

class DownloadFlow : public QObject
{
    Q_OBJECT

public:
    struct Host
    {
        std::function<QString()> userId;
        std::function<QString()> token;
        // The service's api address the download addresses name.
        std::function<QString()> apiBase;
        // The folder of the book's files; empty when the id cannot name one.
        std::function<QString(const QString &)> bookFolder;
    };

    struct State
    {
        // A worker writes the file of bookId.
        bool downloading = false;
        QString bookId;
        // No worker writes and none is about to.
        bool idle = true;
        // The book's shelf entry shows the progress.
        bool progressConnected = false;
        // The whole book is wanted, not only what opening needs.
        bool fullDownload = false;
        // The user asked for the download and waits for it.
        bool requested = false;
        // A book operation (download, borrow) was asked for and not yet answered.
        bool operationPending = false;
    };

    // The worker is the controller's, which outlives the flow.
    DownloadFlow(DefaultShelf &shelf, DownloadsController &controller, QObject *parent = nullptr);
    ~DownloadFlow() override;

    void setHost(Host host) { m_host = std::move(host); }
    State &state() { return m_state; }
    const State &state() const { return m_state; }
    DownloadsController &controller() { return m_controller; }
    CDownloadThread *worker() const { return m_controller.worker(); }

    // Starts the download of the book of the record, or asks the service for the book's address first
    // when the record has none. One download at a time.
    void start(const ShelfBook &book);
    // Asks for the book operation that gives a download address, unless a download or an operation runs.
    void request(const QString &bookId);
    // The download a book operation answered: the book's record is found by its file, else by its id.
    void startOperation(const BookOperation &operation, bool borrowed, const QString &bookPath, const QString &bookId);
    // The download of a book the book list just put on the shelf, if the user still wants it.
    void startListed(const BookOperation &operation, bool borrowed, const QString &bookId);
    // Points the book's record at the QVBF file a download writes; returns that path.
    QString pointRecordAtDownload(const QDomNamedNodeMap &record, const QString &bookId);
    // The worker ended: the record says how far the file came, or the book leaves the shelf when nothing
    // was written. False when there was no worker.
    bool finish();
    // A finished download opens its book: the flow forgets it before the book is opened.
    void clearForOpening();
    // Stops the worker; a download started later begins afresh.
    void stop();

signals:
    void signal_message(QMessageBox::Icon icon, QString title, QString text);
    // The wait box of a download, and its end.
    void signal_waitWanted();
    void signal_waitDone();
    // The book the flow works on; downloadOnly: the work is not for opening it.
    void signal_bookInHand(QString bookId, bool downloadOnly);
    void signal_catalogueWanted(QString bookId);
    // The book operation ("Download") that gives the address.
    void signal_operationWanted(QString condition);
    // The book's shelf entry is to show the worker's progress.
    void signal_entryProgressWanted(QString bookId);
    // The book's file is now the one at the path (its shelf entry and the book in hand follow).
    void signal_fileMoved(QString bookId, QString path);
    void signal_bookFileChanged(QString path);
    // The worker wrote the book's file; complete: the record says downloaded.
    void signal_written(QDomNamedNodeMap record, bool complete);
    // Nothing was written: the book is to be given back (returnPath) before it leaves the shelf.
    void signal_failed(QString bookId, QString returnPath);
    void signal_bookRemoved(QString bookId);

private:
    void downloadRecord(const QString &bookId, const QDomNamedNodeMap &record);
    void startFile(const QString &bookId, const QString &url, const QString &kind, int part = 0);
    void markSingleFileComplete(const QString &bookId);
    QDomNamedNodeMap bookRecord(const QString &bookId) const;
    QString address(const QString &url, const QString &bookId, const QString &pages, const QString &kind,
                    int part) const;

    DefaultShelf &m_shelf;
    Host m_host;
    State m_state;
    DownloadsController &m_controller;
};
