/*
 * Keeps entries that still have to reach the service in a file per user, sends them in batches and
 * removes a batch only after an accepted answer. The adding methods write to the file first;
 * upload reads it back and emits one batch per kind. Both sending paths note the batch in
 * m_inFlight under a fresh context, where confirm finds the entries to drop. setAccount has to
 * come first, because without a token nothing is stored.
 */
#include "reader/shell/OfflineQueueController.h"

#include "reader/data/DataFolder.h"
#include "reader/data/FileLog.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueFile.h"

OfflineQueueController::OfflineQueueController(QObject *parent) : QObject(parent) {}

void OfflineQueueController::setAccount(const QByteArray &token, const QString &userId, bool guest)
{
    m_token = token;
    m_userId = userId;
    m_guest = guest;
}

QString OfflineQueueController::queueFile() const
{
    if (m_token.isEmpty() || !DataFolder::isSafeName(m_userId))
        return {};
    const QString folder = DataFolder::current().userFolder(m_userId);
    return folder.isEmpty() ? QString() : folder + "/offline.dat";
}

bool OfflineQueueController::hasQueue() const
{
    return !m_token.isEmpty() && !m_guest && !queueFile().isEmpty();
}

void OfflineQueueController::save(const QVariant &value, const QString &kind)
{
    if (!hasQueue())
        return;
    QVariant added = value;
    // Marks are merged with those already queued; when nothing new remains, the file is not
    // rewritten.
    if (kind == QLatin1String("bookmark"))
    {
        added = OfflineQueue::mergeOfflineMarks(OfflineQueue::read(queueFile()).value(kind).toList(), value.toList());
        if (added.toList().isEmpty())
            return;
    }
    append(kind, added);
}

void OfflineQueueController::append(const QString &kind, const QVariant &value)
{
    if (hasQueue() && !appendOfflineEntry(queueFile(), kind, value))
        FileLog::write("10000", "offline queue cannot be written");
}

void OfflineQueueController::appendAndSend(const QString &kind, const QVariant &value)
{
    const QVariantList entries = value.userType() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    QByteArray context;
    // The entries are stored before they are sent, so a lost request leaves them in the file. If
    // storing is not possible, the context stays empty and confirm has nothing to remove.
    if (hasQueue() && appendOfflineEntry(queueFile(), kind, entries))
    {
        context = "offline-batch-" + QByteArray::number(++m_batchSerial);
        m_inFlight.insert(context, {kind, entries});
    }
    emit sendBatch(kind, entries, context);
}

void OfflineQueueController::upload()
{
    if (!hasQueue())
        return;
    bool valid = false;
    const QVariantMap queue = OfflineQueue::read(queueFile(), &valid);
    // Unanswered batches are still in the file and go out again below. The serial keeps counting,
    // so if batch 3 is resent as 4, a late answer to "offline-batch-3" matches nothing.
    m_inFlight.clear();
    if (!valid)
        return;
    for (const QString &kind : OfflineQueue::sendingOrder(queue))
    {
        const QVariantList entries = queue.value(kind).toList();
        if (entries.isEmpty())
            continue;
        const QByteArray context = "offline-batch-" + QByteArray::number(++m_batchSerial);
        m_inFlight.insert(context, {kind, entries});
        emit sendBatch(kind, entries, context);
    }
}

void OfflineQueueController::confirm(const QByteArray &context, bool accepted)
{
    // Taking the batch out makes a repeated answer harmless. A context that is not in the map
    // gives an empty kind and ends here.
    const auto sent = m_inFlight.take(context);
    if (sent.first.isEmpty() || !accepted)
        return;
    if (!OfflineQueue::dropSent(queueFile(), sent.first, sent.second))
        FileLog::write("10000", "offline queue cannot be updated");
}
