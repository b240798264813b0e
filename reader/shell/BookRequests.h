#pragma once

// The requests about the shelf and its books (buttons, catalogue, roles, reading rules, loan times, the
// book list, the shelf sync, category and shelf edits). The owner of the client sends them and routes
// their answers; edits made while offline go to the offline queue instead.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;
struct ServiceRequest;

class BookRequests
{
public:
    struct Host
    {
        // Sends with the answer routed to the topic that reads it.
        std::function<void(const ServiceRequest &, const QByteArray &body, const QByteArray &context)> sendRouted;
        std::function<void(const QString &kind, const QVariant &value)> queueOffline;
        // Sends; a request that cannot reach the service leaves the entry of the kind in the offline queue.
        std::function<void(const ServiceRequest &, const QByteArray &body, const QString &kind, const QVariant &entry)>
            sendOrKeep;
        std::function<void(const QVariantList &moves)> editBooks;
        std::function<QByteArray()> token;
        std::function<bool()> online;
        QWidget *window = nullptr; // parent of the offline warning
    };

    explicit BookRequests(Host host);

    void requestBookButton(const QString &bookId);
    void requestCatalogue(const QString &bookId); // warns instead while offline
    void requestRoleInfo(const QString &bookId);
    void requestReadRule(const QString &bookId);
    // A loan operation on the book ("Download", "Borrow", "Renew", ...).
    void requestBookOperation(const QString &bookId, const QString &condition);
    // A merging list replaces the shelf's information of those books; otherwise the listed book is added.
    void requestBookList(const QStringList &ids, bool merging);
    bool isListMerging() const { return m_listMerging; }
    void requestShelfSync();
    // The books whose loan times were asked for last; their answer does not name them.
    void requestExpireTimes(const QStringList &bookIds);
    const QStringList &expiryList() const { return m_expiryList; }
    void setExpiryList(const QStringList &bookIds) { m_expiryList = bookIds; }

    void sendClassifyEdit(int type, const QString &oldName, const QString &newName); // queued while offline
    void sendBookMoves(const QString &oldName, const QString &newName, const QStringList &ids);

private:
    Host m_host;
    QStringList m_expiryList;
    bool m_listMerging = false;
};
