#pragma once

#include "reader/net/ContainerParts.h"
#include "reader/net/DownloadResume.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QSslError;
class QTimer;

// Fetches one book file, or a container's base file and its numbered part files, into the reader's book
// folder, on the GUI thread through the platform client's network access manager. Each file is fetched
// into a file of its own beside it ("<file>.download"), resumed from there with a range request that holds
// only while the server still has the same edition (If-Range, the start and total checked), and put in
// the file's place in one step once whole; nothing is made at the file's own path before that: a book open meanwhile
// keeps reading the file it opened, which is never written. A file counts as done only when every byte the server
// announced has arrived; a broken or timed-out transfer ends the download and leaves what arrived to be resumed.
// Stopping is cooperative (stop()).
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
    // The target; while only part of it has arrived (and nothing is in its place yet), the file beside it
    // that holds that part.
    QString fileName() const;
    // Where the bytes of a target are gathered until it is whole, and which edition of the file they are.
    static QString gatheringName(const QString &target);
    static QString editionName(const QString &target);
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

    // Why the last download ended without its file, as far as this machine can tell: the service sent
    // nothing for the book (not there, no access, an empty file), the network failed, this machine could
    // not store it, or it was stopped.
    enum class Failure
    {
        None,
        NotOnService,
        Network,
        DiskFull,
        WriteRefused,
        Stopped,
    };

    // How the last download ended.
    Failure failure() const { return m_failure; }
    // Bytes of the book are here: of the file fetched or gathered, or a container's earlier files.
    bool somethingArrived() const;
    // The service sent nothing for the book: no byte of it is here, and no failure of this machine or the
    // network stands in the way (the only end after which a loan goes back). A container part the service
    // lacks after earlier files of the book came is no such end.
    bool sentNothingForTheBook() const;
    // Why a download failed, in the person's words; empty for none (or a stop the person asked for).
    static QString failureText(Failure failure);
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
    void sendRequest();
    bool takeResponseHeaders();
    // Ends the answer in progress without taking anything from it; the download ends with the text.
    void refuseAnswer(const QString &text);
    void fetchWhole();
    void dropGathered();
    void finishFile();
    void endDownload(const QString &error = {});
    void nextPart();
    // Goes on with the part, which is the position-th file of the download.
    void startPart(const ContainerParts::PartFile &part, int position);
    void startFile(const QString &name);
    void onStall();

    QString m_url;
    QNetworkReply *m_reply = nullptr;
    // The target, only named (never written), and the file its bytes are gathered in.
    QFile *m_file = nullptr;
    QFile m_gathering;
    bool openGathering();
    bool putInPlace();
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
    // The edition gathered: what names it and its size.
    DownloadResume::Edition m_gathered;
    bool m_wholeAgain = false;
    // Redirects of this file so far, all hops counted, and the origin they must stay at.
    int m_redirects = 0;
    QUrl m_origin;
    qint64 m_totalSize = -1;
    qint64 m_receivedThisRequest = 0;
    bool m_stopped = false;
    bool m_lastFileComplete = false;
    bool m_refused = false;
    Failure m_failure = Failure::None;
    QString m_errorText;
    int m_stallTimeout = 0;
    QTimer *m_stallTimer = nullptr;
};
