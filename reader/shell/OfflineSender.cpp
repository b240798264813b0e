/*
 * Passes entries on to the offline queue as signals and turns the batches that come back into
 * service requests. sendBatch wraps the work in the batch's context, and sendKind picks the
 * request or controller by the kind's name. A new kind needs a branch in sendKind, or its entries
 * are not sent.
 */
#include "reader/shell/OfflineSender.h"

#include "reader/data/Json.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/shell/ReadingController.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/WindowRequests.h"

#include <QDateTime>

OfflineSender::OfflineSender(WindowRequests &requests, const AccountController &account, Senders senders,
                             QObject *parent)
    : QObject(parent), m_requests(requests), m_account(account), m_senders(std::move(senders))
{
}

void OfflineSender::keep(const QVariant &value, const QString &kind)
{
    emit signal_entry(value, kind);
}

void OfflineSender::sendKept()
{
    emit signal_sendWanted();
}

void OfflineSender::queue(const QString &kind, const QVariant &value)
{
    emit signal_queued(kind, value);
}

void OfflineSender::queueAndSend(const QString &kind, const QVariant &value)
{
    emit signal_queuedToSend(kind, value);
}

void OfflineSender::sendBatch(const QString &kind, const QVariantList &entries, const QByteArray &context)
{
    // The requests are made inside the callback so that they carry this batch's context; a request
    // made outside it could not be matched to the batch when its answer arrives.
    m_requests.sendInBatch(context, [&] { sendKind(kind, entries); });
}

bool OfflineSender::sendKind(const QString &kind, const QVariantList &entries)
{
    const QString token = QString::fromUtf8(m_account.token());
    if (kind == QLatin1String("classopr"))
    {
        m_requests.send(ServiceRequests::ClassifyBatchEdit, "lists=" + serializeJsonList(entries));
        return true;
    }
    if (kind == QLatin1String("bookdel"))
    {
        // The login mode decides what removing a book means: "borrow" in upper or lower case
        // returns the books, any other mode releases them. The two requests also take differently
        // built bodies.
        if (m_account.loginInfo().mode.compare("borrow", Qt::CaseInsensitive) != 0)
        {
            m_requests.send(ServiceRequests::ReleaseBooks,
                            BorrowRequests::releaseBody(token, QDateTime::currentDateTime(), entries));
            return true;
        }
        m_requests.send(ServiceRequests::ReturnBooks,
                        serializeJson(QVariantMap{{"sessionid", token}, {"ReturnInfoList", entries}}));
        return true;
    }
    if (kind == QLatin1String("bookmove"))
    {
        // The user made these moves long ago: their late answer is no news to announce.
        ShelfController *shelf = m_senders.shelf();
        shelf->setMoveTipSuppressed(true);
        shelf->requestBookEdit(entries);
        return true;
    }
    // The controller is asked for at sending time, and only after the kinds that do not need it
    // have been handled.
    ReadingController *reading = m_senders.reading();
    if (kind == QLatin1String("bookmark"))
    {
        reading->uploadMarkItems(entries);
        return true;
    }
    if (kind == QLatin1String("delmark"))
    {
        // The ids are collected first so that one request deletes them all, together with
        // deletions already pending. If the account is offline by now, sendMarkDeletions queues
        // them again instead of sending.
        for (const QVariant &ruid : entries)
            reading->addPendingDeletion(ruid.toString().toUtf8());
        reading->sendMarkDeletions(m_account.account());
        return true;
    }
    if (kind == QLatin1String("position"))
    {
        reading->sendQueuedPositions(entries, m_account.account());
        return true;
    }
    if (kind == QLatin1String("offlog"))
    {
        reading->sendReadingRecords(entries, m_account.account());
        return true;
    }
    return false;
}
