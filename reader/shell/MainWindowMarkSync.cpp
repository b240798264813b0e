// The main window's side of the reading controller: making it, passing on the requests it asks for and
// the entries it keeps for the offline queue, and the account as it stands for its calls.
#include "reader/shell/MainWindow.h"

#include "reader/shell/OfflineSender.h"
#include "reader/shell/ReadingAccount.h"
#include "reader/shell/ShelfController.h"

#include <QStackedWidget>

void MainWindow::createReadingController()
{
    m_reading = std::make_unique<ReadingController>();
    m_reading->setSender(m_requests->sender());
    connect(m_reading.get(), &ReadingController::signal_serverMarks, this, &MainWindow::applyServerMarks);
    connect(m_reading.get(), &ReadingController::signal_marksUploaded, this,
            [this](const QString &createTime) { setBookAttribute(currentBookId(), "bookmarktime", createTime); });
    // Only the reading-history page, once it exists, is made stale by a new reading record.
    connect(m_reading.get(), &ReadingController::signal_readingRecordsAdded, this, [this] {
        if (m_stackedWidget->count() > 1 && m_onShelf)
            m_shelfController->markHistoryStale();
    });
    connect(m_reading.get(), &ReadingController::signal_send, this,
            [this](const ServiceRequest &request, const QByteArray &body) {
                m_requests->sendRouted(request, body);
            });
    connect(m_reading.get(), &ReadingController::signal_queueOffline, m_offline, &OfflineSender::queue);
    connect(m_reading.get(), &ReadingController::signal_keepReadingRecord, this,
            [this](const QVariantMap &record) { m_offline->keep(record, QStringLiteral("offlog")); });
}

void MainWindow::on_deleteMark_slot(QByteArray ruid)
{
    m_reading->deleteMark(ruid, readingAccountOf(*m_account, isOnline()));
}
