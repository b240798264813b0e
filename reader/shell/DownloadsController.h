#pragma once

// The book download of the reader: one worker at a time on the book's file, its progress and its end.
// It knows nothing of the shelf or the window; the owner says what to fetch into which file and hears
// the progress and the end through the signals.

#include <QMap>
#include <QObject>
#include <QString>

class CDownloadThread;

class DownloadsController : public QObject
{
    Q_OBJECT

public:
    // One file to fetch and where the book's earlier downloads left it.
    struct Job
    {
        QString bookId;
        QString url;
        QString target;
        // A container book (main file and numbered parts) rather than one streamed file.
        bool container = false;
        // The part to resume at (container books), 0 from the start.
        int part = 0;
        // The book's page count, which says how many parts a container has.
        int totalPages = 0;
        qint64 expectedSize = 0;
        int state = 0;
        int savedProgress = 0;
    };

    explicit DownloadsController(QObject *parent = nullptr);
    ~DownloadsController() override;

    // The target file of a download kind: "qvbf", "ebk" or a part number.
    static QString downloadTarget(const QString &folder, const QString &bookId, const QString &kind);
    // How many files a container download fetches for a page count.
    static int downloadPartCount(int totalPages);
    static bool isContainerKind(const QString &kind);
    // The address of one file of the book: the main file of a kind ("qvbf", "ebk") when part is below 1,
    // else that numbered part of a container.
    static QString downloadAddress(const QString &url, const QString &bookId, const QString &token,
                                   const QString &apiBase, const QString &pageCount, const QString &kind, int part);
    // What the book's record says once the worker ended with a file written: a container cut before its
    // last file keeps the part and progress to resume at.
    static QMap<QString, QString> finishedRecord(const QString &fileName, bool lastFileComplete, bool wholeBook,
                                                 int progress, int currentPart);

    // The worker for the next download, made if there is none yet.
    CDownloadThread *createWorker();
    CDownloadThread *worker() const { return m_worker; }
    // Starts the job (the worker, once, walks the parts by itself); false when the target file cannot be
    // written, and then no worker is left.
    bool start(const Job &job);
    // Stops the worker and closes its file; a download started later begins afresh.
    void stop();
    bool isRunning() const { return m_running; }
    // The last progress the worker reported, in percent.
    int progress() const { return m_progress; }

signals:
    void progressed(qreal percent, QString speed);
    // The worker ended, with or without the whole file; it is still there to be asked.
    void finished();

private:
    CDownloadThread *m_worker = nullptr;
    // From the worker's start until it is stopped.
    bool m_running = false;
    int m_progress = 0;
};
