// The main window's side of the reading controller: making it, passing on the requests it asks for and
// the entries it keeps for the offline queue, and the account as it stands for its calls.
#include "reader/shell/MainWindow.h"

#include "reader/shell/ShelfController.h"

#include <QStackedWidget>

void MainWindow::createReadingController()
{
    m_reading = std::make_unique<ReadingController>();
    m_reading->setSender(serviceSender());
    connect(m_reading.get(), &ReadingController::signal_serverMarks, this, &MainWindow::applyServerMarks);
    connect(m_reading.get(), &ReadingController::signal_marksUploaded, this,
            [this](const QString &createTime) { m_book.setAttribute(m_book.bookId(), "bookmarktime", createTime); });
    // Only the reading-history page, once it exists, is made stale by a new reading record.
    connect(m_reading.get(), &ReadingController::signal_readingRecordsAdded, this, [this] {
        if (m_stackedWidget->count() > 1 && m_book.isOnShelf())
            m_shelfController->markHistoryStale();
    });
    connect(m_reading.get(), &ReadingController::signal_send, this,
            [this](const ServiceRequest &request, const QByteArray &body) {
                sendRouted(request, body);
            });
    connect(m_reading.get(), &ReadingController::signal_queueOffline, this, &MainWindow::signal_offlineQueued);
    connect(m_reading.get(), &ReadingController::signal_keepReadingRecord, this,
            [this](const QVariantMap &record) { saveOffline(record, QStringLiteral("offlog"), true); });
}

ReadingController::Account MainWindow::readingAccount() const
{
    ReadingController::Account account;
    account.token = token();
    account.online = isOnline();
    account.guest = loginInfo().userType == 3 && loginInfo().type == 3;
    account.userId = userId();
    account.userName = userName();
    account.institutionId = loginInfo().institutionId;
    return account;
}

void MainWindow::on_deleteMark_slot(QByteArray ruid)
{
    m_reading->deleteMark(ruid, readingAccount());
}
