// The main window's side of the offline queue: entries and sends go to the queue's controller, and the
// batches it sends come back here to the senders of their kinds.
#include "reader/shell/MainWindow.h"

#include "reader/data/Json.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/data/FileLog.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRequests.h"

#include <QDateTime>

// The flag picks one of two signals: true hands over the value under its type, false asks for a
// send and ignores both other arguments. A reading record, for example, goes out as type "offlog"
// and comes back to sendOfflineKind() under that kind.
void MainWindow::saveOffline(const QVariant &value, const QString &type, bool write)
{
    if (write)
        emit signal_offlineEntry(value, type);
    else
        emit signal_offlineSend();
}

void MainWindow::queueOffline(const QString &kind, const QVariant &value)
{
    emit signal_offlineQueued(kind, value);
}

void MainWindow::sendOfflineBatch(const QString &kind, const QVariantList &entries, const QByteArray &context)
{
    // The context is held only while sendOfflineKind() runs, so requests made later from elsewhere
    // do not find it.
    m_requestContext = context;
    sendOfflineKind(kind, entries);
    m_requestContext.clear();
}

// Returns whether the kind is known, not whether the service accepted the batch: the answers
// arrive later. A new kind of entry needs its own branch here, or its batch is not sent.
bool MainWindow::sendOfflineKind(const QString &kind, const QVariantList &entries)
{
    const QString token = QString::fromUtf8(this->token());
    if (kind == QLatin1String("classopr"))
    {
        send(ServiceRequests::ClassifyBatchEdit, "lists=" + serializeJsonList(entries));
        return true;
    }
    if (kind == QLatin1String("bookdel"))
    {
        // Deleted books are returned in "borrow" mode, whatever its letter case, and released in
        // other modes.
        if (loginInfo().mode.compare("borrow", Qt::CaseInsensitive) != 0)
        {
            send(ServiceRequests::ReleaseBooks, BorrowRequests::releaseBody(token, QDateTime::currentDateTime(), entries));
            return true;
        }
        send(ServiceRequests::ReturnBooks, serializeJson(QVariantMap{{"sessionid", token}, {"ReturnInfoList", entries}}));
        return true;
    }
    if (kind == QLatin1String("bookmove"))
    {
        // The user made these moves long ago: their late answer is no news to announce.
        m_shelfController->setMoveTipSuppressed(true);
        m_shelfController->requestBookEdit(entries);
        return true;
    }
    if (kind == QLatin1String("bookmark"))
    {
        m_readingSide->reading().uploadMarkItems(entries);
        return true;
    }
    if (kind == QLatin1String("delmark"))
    {
        // All the ids are put on the pending list first, so that one call afterwards sends them
        // together.
        for (const QVariant &ruid : entries)
            m_readingSide->reading().addPendingDeletion(ruid.toString().toUtf8());
        m_readingSide->reading().sendMarkDeletions(m_readingSide->account());
        return true;
    }
    if (kind == QLatin1String("offlog"))
    {
        m_readingSide->reading().sendReadingRecords(entries, m_readingSide->account());
        return true;
    }
    return false;
}
