// The offline queue of the main window: what could not reach the service is queued in the user's folder
// and sent when the network is back. An entry leaves the queue only once the service confirmed it, so a
// failed send keeps the user's records and marks for the next time.
#include "reader/shell/MainWindow.h"

#include "reader/data/DataFolder.h"
#include "reader/data/Json.h"
#include "reader/shell/BorrowRequests.h"
#include "reader/data/FileLog.h"
#include "reader/shell/MarkSync.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueFile.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/SystemHelpers.h"

#include <QDateTime>
#include <QFile>

QString MainWindow::offlineQueueFile() const
{
    if (m_token.isEmpty() || !DataFolder::isSafeName(m_userId))
        return {};
    const QString folder = DataFolder::current().userFolder(m_userId);
    return folder.isEmpty() ? QString() : folder + "/offline.dat";
}

void MainWindow::saveOffline(const QVariant &value, const QString &type, bool write)
{
    if (m_token.isEmpty() || (m_loginInfo.userType == 3 && m_loginInfo.type == 3))
        return;
    const QString file = offlineQueueFile();
    if (file.isEmpty())
        return;
    if (!write)
    {
        uploadOffline();
        return;
    }
    QVariant added = value;
    if (type == QLatin1String("bookmark"))
    {
        added = OfflineQueue::mergeOfflineMarks(OfflineQueue::read(file).value(type).toList(), value.toList());
        if (added.toList().isEmpty())
            return;
    }
    if (!appendOfflineEntry(file, type, added))
        FileLog::write("10000", "offline queue cannot be written");
}

void MainWindow::uploadOffline()
{
    const QString file = offlineQueueFile();
    bool valid = false;
    m_offlineMap = OfflineQueue::read(file, &valid);
    m_offlineInFlight.clear();
    if (!valid)
        return;
    for (const QString &kind : OfflineQueue::sendingOrder(m_offlineMap))
    {
        const QVariantList entries = m_offlineMap.value(kind).toList();
        if (entries.isEmpty())
            continue;
        const QByteArray context = "offline-batch-" + QByteArray::number(++m_offlineBatchSerial);
        m_requestContext = context;
        const bool sent = sendOfflineKind(kind, entries);
        m_requestContext.clear();
        if (sent)
            m_offlineInFlight.insert(context, {kind, entries});
    }
}

bool MainWindow::sendOfflineKind(const QString &kind, const QVariantList &entries)
{
    const QString token = QString::fromUtf8(m_token);
    if (kind == QLatin1String("classopr"))
    {
        send(ServiceRequests::ClassifyBatchEdit, "lists=" + serializeJsonList(entries));
        return true;
    }
    if (kind == QLatin1String("bookdel"))
    {
        if (m_loginInfo.mode.compare("borrow", Qt::CaseInsensitive) != 0)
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
        m_moveTipSuppressed = true;
        requestBookEdit(entries);
        return true;
    }
    if (kind == QLatin1String("bookmark"))
    {
        uploadMarkItems(entries);
        return true;
    }
    if (kind == QLatin1String("delmark"))
    {
        for (const QVariant &ruid : entries)
            m_reading->addPendingDeletion(ruid.toString().toUtf8());
        sendMarkDeletions();
        return true;
    }
    if (kind == QLatin1String("offlog"))
    {
        QVariantMap body;
        readingRecordBase(body);
        body.insert("offlinereadlist", entries);
        sendOfflineReading(serializeJson(body));
        return true;
    }
    return false;
}

void MainWindow::confirmOffline(const QByteArray &context, bool accepted)
{
    if (context.isEmpty())
        return;
    const auto sent = m_offlineInFlight.take(context);
    if (sent.first.isEmpty() || !accepted)
        return;
    if (!OfflineQueue::dropSent(offlineQueueFile(), sent.first, sent.second))
        FileLog::write("10000", "offline queue cannot be updated");
}
