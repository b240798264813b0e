/*
 * Reports reading records, positions, marks and mark deletions to the service, or hands them over
 * for the offline queue when the account is offline. Requests whose answers are handled here go
 * through m_send with a callback; the others leave as signal_send. Answers come back out as
 * signals, so the callers never wait for a result. The account is passed into each call, and its
 * online flag chooses between sending and queueing.
 */
#include "reader/shell/ReadingController.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/Json.h"
#include "reader/data/ReadingMarks.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/ReadingRecords.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/PdfPageView.h"

#include <QPointer>
#include <QUrl>

ReadingController::ReadingController(QObject *parent) : QObject(parent) {}

ReadingController::~ReadingController() = default;

void ReadingController::send(const ServiceRequest &request, const QByteArray &body,
                             void (ReadingController::*answered)(const ServiceAnswer &))
{
    // Without a sender the request is dropped silently, and no answer follows.
    if (!m_send)
        return;
    // The answer may arrive after this controller is gone; the guarded pointer then turns the
    // callback into nothing.
    m_send(request, body, [self = QPointer<ReadingController>(this), answered](const ServiceAnswer &answer) {
        if (self)
            (self.data()->*answered)(answer);
    });
}

void ReadingController::serverMarksAnswered(const ServiceAnswer &reply)
{
    emit signal_serverMarks(reply.values.value("bookmark").toList(), reply.values.value("servertime").toString());
}

void ReadingController::marksUploaded(const ServiceAnswer &reply, const QString &syncedBookId)
{
    const QString createTime = reply.values.value("createtime").toString();
    // The sync time is announced only for a successful upload tied to a book. Marks resent from
    // the offline queue name no book, so they skip this step but still report the stored marks
    // below.
    if (reply.status == 1 && !createTime.isEmpty() && !syncedBookId.isEmpty())
        emit signal_marksUploaded(createTime, syncedBookId);
    const QVariantList stored = reply.values.value("BookMarkList").toList();
    if (!stored.isEmpty())
        emit signal_marksStored(stored);
}

void ReadingController::readingRecordsAdded(const ServiceAnswer &)
{
    emit signal_readingRecordsAdded();
}

PdfPageView *ReadingController::createPdfView(QWidget *dialogParent)
{
    // An existing view is returned as it is, and dialogParent is then ignored; a new parent takes
    // effect only after dropPdfView.
    if (!m_pdfView)
        m_pdfView = std::make_unique<PdfPageView>(dialogParent);
    return m_pdfView.get();
}

void ReadingController::dropPdfView()
{
    m_pdfView.reset();
}

// Goes by the path of the current book, so uploadMarks has to run while m_bookPath still names the
// book the marks belong to.
bool ReadingController::isQvbfBook() const
{
    return marksync::isQvbfPath(m_bookPath);
}

void ReadingController::sendReadingRecords(const QVariantList &records, const Account &account)
{
    const QVariantMap body{{"userid", account.userId},
                           {"username", account.userName},
                           {"empname", QString()},
                           {"pinstid", account.institutionId},
                           {"version", ReaderSettings::current().appVersion()},
                           {"networktype", connectionStateText()},
                           {"SessionId", QString::fromUtf8(account.token)},
                           {"offlinereadlist", records}};
    send(ServiceRequests::OfflineReading, serializeJson(body), &ReadingController::readingRecordsAdded);
}

void ReadingController::reportReading(const QVariantMap &record, const ReadingMarks &marks, bool qvbf,
                                      const QString &position, const Account &account, bool firstMarkSync)
{
    const QString bookId = record.value("bookid").toString();
    // Offline, all three parts are handed over for later: the record, the changed marks and the
    // position. The position entry keeps the book's format, because the choice of request is made
    // only when it is sent.
    if (!account.online)
    {
        emit signal_keepReadingRecord(record);
        uploadMarks(marks, bookId, account, firstMarkSync);
        emit signal_queueOffline(QStringLiteral("position"), positionEntry(bookId, qvbf, position));
        return;
    }
    // One record goes out as a list of one, the same form in which queued records are sent later.
    sendReadingRecords(QVariantList{record}, account);
    if (!account.guest)
        uploadMarks(marks, bookId, account, firstMarkSync);
    reportPosition(bookId, qvbf, position, account);
    // Deletions still waiting from earlier go out with the report; with none waiting this does
    // nothing.
    sendMarkDeletions(account);
}

QVariantMap ReadingController::positionEntry(const QString &bookId, bool qvbf, const QString &position)
{
    return {{QStringLiteral("BookId"), bookId}, {QStringLiteral("qvbf"), qvbf}, {QStringLiteral("position"), position}};
}

void ReadingController::sendQueuedPositions(const QVariantList &entries, const Account &account)
{
    // Only the last position of each book is worth sending.
    QStringList sent;
    // Walking backwards meets the newest entry of a book first, and older ones are skipped. Queued
    // A:10, B:5, A:12 sends A:12 and then B:5. Entries without a book id are skipped as well.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
    {
        const QVariantMap entry = it->toMap();
        const QString bookId = entry.value(QStringLiteral("BookId")).toString();
        if (bookId.isEmpty() || sent.contains(bookId))
            continue;
        sent.append(bookId);
        reportPosition(bookId, entry.value(QStringLiteral("qvbf")).toBool(),
                       entry.value(QStringLiteral("position")).toString(), account);
    }
}

void ReadingController::reportPosition(const QString &bookId, bool qvbf, const QString &position,
                                       const Account &account)
{
    // The two formats use different requests with different bodies. The flag has to match the one
    // used in requestLastPosition, or the position is saved through one request and looked up
    // through the other.
    const QString session = QString::fromUtf8(account.token);
    if (qvbf)
        emit signal_send(ServiceRequests::AddReadingBook,
                         readingrecords::addReadingBookBody(bookId, position, ReaderSettings::current().appVersion(),
                                                            connectionStateText(), session));
    else
        emit signal_send(ServiceRequests::SaveReadingPosition,
                         readingrecords::readingPositionBody(bookId, session, position));
}

void ReadingController::requestLastPosition(const QString &bookId, bool qvbf, const Account &account)
{
    const QString session = QString::fromUtf8(account.token);
    if (qvbf)
        emit signal_send(ServiceRequests::ReadingBook, ShelfRequests::readingPositionBody(bookId, session));
    else
        emit signal_send(ServiceRequests::ReadingPosition, readingrecords::readingPositionBody(bookId, session));
}

void ReadingController::requestReadingState(const QString &bookId, const Account &account)
{
    emit signal_send(ServiceRequests::ReadingState,
                     serializeJson(QVariantMap{{"Token", QString::fromUtf8(account.token)}, {"BookId", bookId}}));
}

void ReadingController::markBookRead(const QString &bookId, const Account &account)
{
    // Both values are percent-encoded because the body is a form: a plain "&" would end the field
    // and a "+" would be read as a space.
    emit signal_send(ServiceRequests::ReadingFinished,
                     "Token=" + QUrl::toPercentEncoding(QString::fromUtf8(account.token)) +
                         "&BookId=" + QUrl::toPercentEncoding(bookId));
}

void ReadingController::requestServerMarks(const QString &bookId, const QString &markTime, const Account &account)
{
    send(ServiceRequests::ServerMarks, marksync::fetchBody(bookId, markTime, QString::fromUtf8(account.token)),
         &ReadingController::serverMarksAnswered);
}

void ReadingController::uploadMarks(const ReadingMarks &marks, const QString &bookId, const Account &account,
                                    bool everyMark)
{
    // A guest's marks are not uploaded while online.
    if (account.guest && account.online)
        return;
    const QList<MarkRecord> records = marksync::collectLocalMarks(marks.readRecords(true), marks.readRecords(false));
    QVariantList items;
    const bool qvbf = isQvbfBook();
    // On a first sync every mark is taken; later only those changed since the last one, so an
    // unchanged book makes no request at all.
    for (const MarkRecord &record : records)
        if (everyMark || marksync::changedSinceSync(record))
            items.append(marksync::uploadItem(record, bookId, QString::fromUtf8(account.token), qvbf));
    if (items.isEmpty())
        return;
    // The book id goes along so that the answer can record the sync time for this book. The queued
    // form carries it only inside the items.
    if (account.online)
        uploadMarkItems(items, bookId);
    else
        emit signal_queueOffline(QStringLiteral("bookmark"), items);
}

void ReadingController::uploadMarkItems(const QVariantList &items, const QString &syncedBookId)
{
    const QVariantMap envelope =
        marksync::markListEnvelope(items, ReaderSettings::current().appVersion(), connectionStateText());
    if (!m_send)
        return;
    // The answer needs the book id besides the reply, so this builds its own callback instead of
    // using send, with the same guard against a destroyed controller.
    m_send(ServiceRequests::UploadMarks, marksync::unescapeJson(serializeJson(envelope)),
           [self = QPointer<ReadingController>(this), syncedBookId](const ServiceAnswer &answer) {
               if (self)
                   self->marksUploaded(answer, syncedBookId);
           });
}

// Queue entries are stored as JSON, so the ids are turned from bytes into strings; the offline
// sender turns them back.
QVariantList ReadingController::ruidList(const QList<QByteArray> &ruids)
{
    QVariantList list;
    for (const QByteArray &ruid : ruids)
        list.append(QString::fromUtf8(ruid));
    return list;
}

void ReadingController::deleteMark(const QByteArray &ruid, const Account &account)
{
    // A deletion that got lost on the way would bring the mark back on every machine.
    if (account.online)
    {
        // The id is stored in the queue as well as sent, and leaves it only when the service
        // confirms. It does not enter m_pendingDeletions, so a later sendMarkDeletions does not
        // send it twice.
        emit signal_queueAndSend(QStringLiteral("delmark"), ruidList({ruid}));
        return;
    }
    m_pendingDeletions.append(ruid);
    sendMarkDeletions(account);
}

void ReadingController::sendMarkDeletions(const Account &account)
{
    if (m_pendingDeletions.isEmpty())
        return;
    // One call covers all waiting ids, either as a single request or as one list for the queue.
    // Which way they go depends on the account passed now, not on the state when the marks were
    // deleted.
    if (account.online)
    {
        emit signal_send(ServiceRequests::DeleteMarks,
                         marksync::deletionBody(QString::fromUtf8(account.token), m_pendingDeletions));
    }
    else
    {
        emit signal_queueOffline(QStringLiteral("delmark"), ruidList(m_pendingDeletions));
    }
    // Cleared on both paths, since the ids have been handed on; keeping them would repeat them
    // with the next report.
    m_pendingDeletions.clear();
}
