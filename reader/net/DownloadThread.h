#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QFile;
class QSslError;
class QTimer;

// Fetches one book file, or a container's base file and its numbered part files, into the reader's book
// folder, on the GUI thread through the platform client's network access manager. A file already partly on disk is resumed with a range request.
// A file counts as done only when every byte the server announced has arrived; a broken or timed-out
// transfer ends the download and leaves the file to be resumed. Stopping is cooperative (stop()).
class CDownloadThread : public QObject
{
    Q_OBJECT
public:
    explicit CDownloadThread(QObject *parent = nullptr);
    ~CDownloadThread() override;

    void setUrl(const QString &url);
    QString url() const { return m_url; }
    // Takes the target file (owned from now on, normally already open) and records its name.
    void setFile(QFile *file);
    QString fileName() const { return m_fileName; }
    void setSequentialParts(bool on) { m_sequentialParts = on; }
    void setDownloadState(int state) { m_downloadState = state; }
    void setExpectedSize(qint64 size) { m_expectedSize = size; }
    int currentPart() const { return m_currentPart; }
    void setCurrentPart(int part);
    void setPart(int part) { setCurrentPart(part); }
    void setPartCount(int count) { m_partCount = count > 0 ? count : 1; }
    void setBookId(const QString &bookId) { m_bookId = bookId; }
    QString bookId() const { return m_bookId; }
    void setSavedProgress(int progress) { m_savedProgress = progress; }
    void setSingleFile(bool on) { m_singleFile = on; }
    void setPartList(const QMap<int, int> &parts) { m_partList = parts; }
    // Time without a byte after which a transfer is given up (milliseconds; the request time-out setting
    // by default).
    void setStallTimeout(int milliseconds) { m_stallTimeout = milliseconds; }
    void closeFile();

    // How the last download ended.
    bool lastFileComplete() const { return m_lastFileComplete; }
    bool refused() const { return m_refused; }
    QString errorText() const { return m_errorText; }

    static QString speedText(qint64 bytesPerSecond);
    // The transfer rate the progress shows: whole bytes per millisecond, per second.
    static qint64 rateOf(qint64 bytes, qint64 milliseconds);

public slots:
    void on_downHandle_slot();
    void on_readyRead_slot();
    void on_finished_slot();
    void on_SSLError_slot(QNetworkReply *reply, const QList<QSslError> &errors);
    void on_error_slot(QNetworkReply::NetworkError error);
    // Ends the download in progress; the file keeps what arrived.
    void stop();

signals:
    void signal_downFinished();
    void signal_downProgress(qreal percent, QString speed);

private:
    void releaseReply();
    bool takeResponseHeaders();
    void finishFile();
    void endDownload(const QString &error = {});
    void nextPart();
    void startFile(const QString &name);
    void onStall();

    QString m_url;
    QNetworkReply *m_reply = nullptr;
    QFile *m_file = nullptr;
    qint64 m_bytesWritten = 0;
    bool m_sequentialParts = false;
    int m_partsDone = 0;
    int m_partCount = 1;
    QElapsedTimer m_clock;
    int m_downloadState = 0;
    qint64 m_expectedSize = 0;
    int m_currentPart = 0;
    QString m_bookId;
    QString m_fileName;
    int m_savedProgress = 0;
    QMap<int, int> m_partList;
    bool m_singleFile = false;

    bool m_headersTaken = false;
    bool m_alreadyWhole = false; // 416 for a range starting at the end of the file
    qint64 m_resumeFrom = 0;
    qint64 m_totalSize = -1;
    qint64 m_receivedThisRequest = 0;
    bool m_stopped = false;
    bool m_lastFileComplete = false;
    bool m_refused = false;
    QString m_errorText;
    int m_stallTimeout = 0;
    QTimer *m_stallTimer = nullptr;
};
