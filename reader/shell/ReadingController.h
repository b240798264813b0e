#pragma once

// The reading side of the reader, apart from the window: the book in hand (its file is known here and
// nowhere else in the shell), the reading records and positions reported to the service, and the sync
// of its bookmarks and notes with the service. It sends
// nothing itself: it says what to send, or what to keep for later when there is no connection, through
// its signals, and the window that works with it passes that on.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/ServiceSender.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class PdfPageView;
class QWidget;
class ReadingMarks;

class ReadingController : public QObject
{
    Q_OBJECT

public:
    // What the service knows of the reader at the moment of a sync.
    struct Account
    {
        QByteArray token;
        bool online = false;
        bool guest = false;
        // Who reads, as the reading records name them.
        QString userId;
        QString userName;
        QString institutionId;
    };

    explicit ReadingController(QObject *parent = nullptr);
    ~ReadingController() override;

    // How the mark sync and the reading records reach the service; their answers come back here.
    // Without one they are not sent.
    void setSender(ServiceSender sender) { m_send = std::move(sender); }

    // The paged view of PDF books, made once; its boxes open over dialogParent. The window shows it.
    PdfPageView *createPdfView(QWidget *dialogParent);
    PdfPageView *pdfView() const { return m_pdfView.get(); }
    // Lets the view go before the widgets it drew into do.
    void dropPdfView();

    // The file of the book being opened, read or downloaded; empty when none.
    const QString &bookPath() const { return m_bookPath; }
    void setBookPath(const QString &path) { m_bookPath = path; }
    void clearBook() { m_bookPath.clear(); }
    bool isQvbfBook() const;

    // Reading records in their envelope go to the service.
    void sendReadingRecords(const QVariantList &records, const Account &account);
    // A reading session's record. Online it goes up with the book's marks (not a guest's), the position
    // (a QVBF book's "paragraph_character", a PDF book's 1-based page) and the deletions not yet sent;
    // offline it waits for the offline queue (signal_keepReadingRecord) and the marks and the position
    // with it.
    // firstMarkSync: the service never took this machine's marks of the book, so all of them go up and its
    // answer gives the time the next fetch starts from.
    void reportReading(const QVariantMap &record, const ReadingMarks &marks, bool qvbf, const QString &position,
                       const Account &account, bool firstMarkSync = false);
    void reportPosition(const QString &bookId, bool qvbf, const QString &position, const Account &account);
    // A position read offline as the offline queue keeps it ("position"), and the queued ones sent.
    static QVariantMap positionEntry(const QString &bookId, bool qvbf, const QString &position);
    void sendQueuedPositions(const QVariantList &entries, const Account &account);
    // Asks where the book was last read, on another device too.
    void requestLastPosition(const QString &bookId, bool qvbf, const Account &account);
    // Asks whether the service counts the book as read, and tells it the book was read to the end.
    void requestReadingState(const QString &bookId, const Account &account);
    void markBookRead(const QString &bookId, const Account &account);

    // Asks for the service's marks of the book changed since markTime (every mark with an empty time).
    void requestServerMarks(const QString &bookId, const QString &markTime, const Account &account);
    // The book's local marks changed since the service last held them go up (online) or wait in the offline
    // queue; a guest online keeps them.
    void uploadMarks(const ReadingMarks &marks, const QString &bookId, const Account &account,
                     bool everyMark = false);
    // Upload items as they are sent, in their envelope. syncedBookId: the book whose marks were fetched at its
    // opening and go up now, whose next fetch starts at the time the service took them; items sent later
    // (from the offline queue) move no book's time, since what other machines sent meanwhile was never
    // fetched.
    void uploadMarkItems(const QVariantList &items, const QString &syncedBookId = {});
    // A mark the reader deleted: the offline queue keeps it until the service confirms the deletion, and
    // online it is sent at once.
    void deleteMark(const QByteArray &ruid, const Account &account);
    void addPendingDeletion(const QByteArray &ruid) { m_pendingDeletions.append(ruid); }
    // Every deletion not yet sent goes to the service (online) or to the offline queue.
    void sendMarkDeletions(const Account &account);
    bool hasPendingDeletions() const { return !m_pendingDeletions.isEmpty(); }

    // The answers to the mark sync and the reading records.
    void serverMarksAnswered(const ServiceAnswer &reply);
    // syncedBookId as for uploadMarkItems.
    void marksUploaded(const ServiceAnswer &reply, const QString &syncedBookId = {});
    void readingRecordsAdded(const ServiceAnswer &reply);

signals:
    // A request to send with its body; the owner gives the answer to the handler of that request.
    void signal_send(const ServiceRequest &request, const QByteArray &body);
    // Entries of a kind for the offline queue.
    void signal_queueOffline(const QString &kind, const QVariant &value);
    // A reading record for the offline queue, sent when the connection is back.
    void signal_keepReadingRecord(const QVariantMap &record);
    // The service's marks of the book, as it lists them, for the reading view, with the service's time of
    // the answer when a service gives one (empty otherwise).
    void signal_serverMarks(const QVariantList &entries, const QString &serverTime);
    // The service took the book's marks at that time: its next fetch asks for what changed since then.
    void signal_marksUploaded(const QString &createTime, const QString &bookId);
    // The marks the service took, as it stored them (with their ids).
    void signal_marksStored(const QVariantList &stored);
    // Entries of a kind for the offline queue that are sent at once as well; they leave the queue when the
    // service confirms them.
    void signal_queueAndSend(const QString &kind, const QVariant &value);
    // The service took reading records: a reading history shown is out of date.
    void signal_readingRecordsAdded();

private:
    static QVariantList ruidList(const QList<QByteArray> &ruids);
    void send(const ServiceRequest &request, const QByteArray &body,
              void (ReadingController::*answered)(const ServiceAnswer &));

    ServiceSender m_send;
    QString m_bookPath;
    QList<QByteArray> m_pendingDeletions;
    std::unique_ptr<PdfPageView> m_pdfView;
};
