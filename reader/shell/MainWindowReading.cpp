// The window's side of the open book: the reading side made on the window's requests and offline queue;
// the shelf joins it once made (MainWindowShelf.cpp).
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"
#include "reader/data/DomDocument.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/MainWindowRoles.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"

// Gathers the callbacks the reading side needs, makes the side, then connects its controller to
// the requests and the offline queue. m_roles, m_requests, m_account, m_offline and m_lending are
// used right here, so they must exist before this runs.
void MainWindow::createReadingSide(ReadingController *given)
{
    ReadingSide::Links links;
    links.requests.sendRouted = [this](const ServiceRequest &request, const QByteArray &body,
                                       const QByteArray &context) { m_requests->sendRouted(request, body, context); };
    links.requests.queueOffline = [this](const QString &kind, const QVariant &value) { m_offline->queue(kind, value); };
    links.requests.sendOrKeep = [this](const ServiceRequest &request, const QByteArray &body, const QString &kind,
                                       const QVariant &entry) { m_requests->sendOrKeep(request, body, kind, entry); };
    // m_shelfController is looked up when the callback runs, not here, so the shelf may be made
    // after the reading side.
    links.requests.editBooks = [this](const QVariantList &moves) { m_shelfController->requestBookEdit(moves); };
    links.requests.token = [this] { return m_account->token(); };
    links.requests.online = [this] { return isOnline(); };
    links.requests.window = this;
    links.sync.send = [this](const QByteArray &body) { m_requests->sendRouted(ServiceRequests::SyncBook, body); };
    // Keeps two answers apart: nullopt means this user has no such book on the shelf, while a book
    // that is there gives its filepath attribute, even an empty one.
    links.sync.shelfPath = [this](const QString &bookId) -> std::optional<QString> {
        const QDomNamedNodeMap book = shelf().findBookById(m_account->userId(), bookId);
        if (book.isEmpty())
            return std::nullopt;
        return attributeValue(book, "filepath");
    };
    links.sync.window = this;
    MainWindowRoles &roles = *m_roles;
    // The links are moved into the side, so nothing may read them after this statement.
    m_readingSide = std::make_unique<ReadingSide>(
        m_book, given, ReadingSide::Roles{roles, roles, *m_account, *this, *m_requests, *m_lending}, std::move(links));

    // What the reading controller sends goes out with the window's requests, or waits in its offline queue.
    ReadingController &reading = m_readingSide->reading();
    reading.setSender(m_requests->serviceSender());
    // The reading side is the connection's context, so the lambda stops being called once the side
    // is destroyed.
    connect(&reading, &ReadingController::signal_send, m_readingSide.get(),
            [this](const ServiceRequest &request, const QByteArray &body) { m_requests->sendRouted(request, body); });
    connect(&reading, &ReadingController::signal_queueOffline, m_offline, &OfflineSender::queue);
    connect(&reading, &ReadingController::signal_queueAndSend, m_offline, &OfflineSender::queueAndSend);
    // The record is kept under the kind "offlog"; nothing is sent from this lambda.
    connect(&reading, &ReadingController::signal_keepReadingRecord, this,
            [this](const QVariantMap &record) { m_offline->keep(record, QStringLiteral("offlog")); });
}
