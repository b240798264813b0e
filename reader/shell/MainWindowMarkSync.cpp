// The main window's side of the reading controller: making it, passing on the requests it asks for and
// the entries it keeps for the offline queue, and the mark-sync calls of the window's topics, made with
// the account as it stands.
#include "reader/shell/MainWindow.h"

#include "reader/view/ReadWidget.h"

void MainWindow::createReadingController()
{
    m_reading = std::make_unique<ReadingController>();
    connect(m_reading.get(), &ReadingController::signal_send, this,
            [this](const ServiceRequest &request, const QByteArray &body) {
                if (request.code == ServiceRequests::ServerMarks.code)
                    send(request, body, &MainWindow::onServerMarks);
                else if (request.code == ServiceRequests::UploadMarks.code)
                    send(request, body, &MainWindow::onMarksUploaded);
                else
                    send(request, body);
            });
    connect(m_reading.get(), &ReadingController::signal_queueOffline, this,
            [this](const QString &kind, const QVariant &value) { queueOffline(kind, value); });
}

ReadingController::Account MainWindow::readingAccount() const
{
    ReadingController::Account account;
    account.token = m_token;
    account.online = isOnline();
    account.guest = m_loginInfo.userType == 3 && m_loginInfo.type == 3;
    return account;
}

void MainWindow::requestServerMarks()
{
    m_reading->requestServerMarks(m_currentRecord.value("bookid"), m_currentRecord.value("bookmarktime"),
                                  readingAccount());
}

void MainWindow::uploadMarks(const QString &bookId)
{
    if (m_readWidget)
        m_reading->uploadMarks(m_readWidget->marks(), bookId, readingAccount());
}

void MainWindow::uploadMarkItems(const QVariantList &items)
{
    m_reading->uploadMarkItems(items);
}

void MainWindow::on_deleteMark_slot(QByteArray ruid)
{
    m_reading->deleteMark(ruid, readingAccount());
}

void MainWindow::sendMarkDeletions()
{
    m_reading->sendMarkDeletions(readingAccount());
}

bool MainWindow::hasPendingDeletions() const
{
    return m_reading->hasPendingDeletions();
}
