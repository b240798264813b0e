// Bookmarks and notes of the open book with the service: fetched when the book opens, uploaded when it is
// left, deletions sent at once; without a connection uploads and deletions wait in the offline queue.
#include "reader/shell/MainWindow.h"

#include "reader/data/Json.h"
#include "reader/shell/MarkSync.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/ReadWidget.h"

void MainWindow::requestServerMarks()
{
    const QByteArray body = marksync::fetchBody(m_currentRecord.value("bookid"), m_currentRecord.value("bookmarktime"),
                                                QString::fromUtf8(m_token));
    send(ServiceRequests::ServerMarks, body, &MainWindow::onServerMarks);
}

void MainWindow::uploadMarks(const QString &bookId)
{
    if (!m_readWidget)
        return;
    if (m_loginInfo.userType == 3 && m_loginInfo.type == 3 && isOnline())
        return;
    const QList<MarkRecord> records = marksync::collectLocalMarks(m_readWidget->marks().readRecords(true),
                                                                  m_readWidget->marks().readRecords(false));
    QVariantList items;
    const bool qvbf = marksync::isQvbfPath(m_bookPath);
    for (const MarkRecord &record : records)
        items.append(marksync::uploadItem(record, bookId, QString::fromUtf8(m_token), qvbf));
    if (items.isEmpty())
        return;
    if (isOnline())
        uploadMarkItems(items);
    else
        queueOffline(QStringLiteral("bookmark"), items);
}

void MainWindow::uploadMarkItems(const QVariantList &items)
{
    const QVariantMap envelope =
        marksync::markListEnvelope(items, ReaderSettings::current().appVersion(), connectionStateText());
    send(ServiceRequests::UploadMarks, marksync::unescapeJson(serializeJson(envelope)), &MainWindow::onMarksUploaded);
}

void MainWindow::on_deleteMark_slot(QByteArray ruid)
{
    m_pendingDeletions.append(ruid);
    sendMarkDeletions();
}

void MainWindow::sendMarkDeletions()
{
    if (m_pendingDeletions.isEmpty())
        return;
    if (isOnline())
    {
        send(ServiceRequests::DeleteMarks, marksync::deletionBody(QString::fromUtf8(m_token), m_pendingDeletions));
    }
    else
    {
        QVariantList ruids;
        for (const QByteArray &ruid : m_pendingDeletions)
            ruids.append(QString::fromUtf8(ruid));
        queueOffline(QStringLiteral("delmark"), ruids);
    }
    m_pendingDeletions.clear();
}
