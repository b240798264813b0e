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
                send(request, body, readingAnswerHandler(request.code));
            });
    connect(m_reading.get(), &ReadingController::signal_queueOffline, this, &MainWindow::signal_offlineQueued);
    connect(m_reading.get(), &ReadingController::signal_keepReadingRecord, this,
            [this](const QVariantMap &record) { saveOffline(record, QStringLiteral("offlog"), true); });
}

MainWindow::AnswerHandler MainWindow::readingAnswerHandler(int code)
{
    struct Entry
    {
        const ServiceRequest &request;
        AnswerHandler handler;
    };
    static const Entry handlers[] = {
        {ServiceRequests::ServerMarks, &MainWindow::onServerMarks},
        {ServiceRequests::UploadMarks, &MainWindow::onMarksUploaded},
        {ServiceRequests::OfflineReading, &MainWindow::onOfflineReadingAdded},
        {ServiceRequests::ReadingBook, &MainWindow::onReadingBookAnswer},
        {ServiceRequests::ReadingPosition, &MainWindow::onReadingPosition},
        {ServiceRequests::ReadingState, &MainWindow::onReadingState},
        {ServiceRequests::ReadingFinished, &MainWindow::onReadingFinishedAnswer},
    };
    for (const Entry &entry : handlers)
        if (entry.request.code == code)
            return entry.handler;
    return nullptr;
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
