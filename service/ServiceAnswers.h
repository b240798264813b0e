#pragma once

#include "service/LibraryStore.h"
#include "service/RequestBody.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

struct ServiceAnswer
{
    int status = 200;
    QByteArray contentType = "application/json;charset=UTF-8";
    QByteArray body;
    // Further response headers ("Set-Cookie", ...).
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The answers of the service's JSON interfaces: the book interface under "/ebookapisso/api/", the shelf
// interface under "/fxapi/", the account interface under "/uniauth/qvinter/" and the client release
// description "/client/config.json". Answers are computed from the store; changes are written back to it.
class ServiceAnswers
{
public:
    // baseUrl: the address the service is reached at ("http://127.0.0.1:port"); book and cover
    // addresses in answers start with it.
    ServiceAnswers(LibraryStore &store, QString baseUrl);

    // false when the path belongs to none of the JSON interfaces.
    bool Answer(const ServiceRequest &request, ServiceAnswer *answer);
    // Whether the user may fetch the book's files: the book is free, or lent to the user.
    bool MayDownload(const QString &userId, const QJsonObject &book) const { return MayRead(userId, book); }

private:
    QJsonObject BookApi(const QString &name, const ServiceRequest &request);
    QJsonObject ShelfApi(const QString &name, const ServiceRequest &request);
    QJsonObject AccountApi(const QString &name, const ServiceRequest &request);
    QJsonObject VerificationCode(bool email, const ServiceRequest &request);
    bool CodeMatches(const QString &uid, const QString &sid, const QString &code) const;
    [[nodiscard]] bool StoreAccountChange(const QString &kind, const QString &key, const QString &password);
    // The stand-ins of the login pages outside the platform (HTML).
    QByteArray LoginPage(const QString &path, const QByteArray &query) const;
    // The online library's pages under "/web/" (HTML): entered from the reader with its session,
    // browsed, searched, and a book's page with its borrow action and its link back into the reader.
    ServiceAnswer OnlineLibrary(const ServiceRequest &request);
    QByteArray BookListPage(const QString &userId, const QString &search) const;
    QByteArray BookPage(const QString &userId, const QJsonObject &book, const QString &notice) const;

    // Book interface, one per request (the user is known).
    QJsonObject EditBook(const QString &userId, const ServiceRequest &request);
    QJsonObject Borrow(const QString &userId, const QJsonObject &book, bool online);
    QJsonObject ExpireTimes(const QString &userId, const ServiceRequest &request);
    QJsonObject BookList(const QString &userId, const ServiceRequest &request);
    QJsonObject ReturnBooks(const QString &userId, const QStringList &bookIds);
    QJsonObject ReadRule(const QString &userId, const QJsonObject &book);
    QJsonObject MarksSince(const QString &userId, const ServiceRequest &request);
    QJsonObject AddMarks(const QString &userId, const ServiceRequest &request);

    // Shelf interface.
    // The shelf list answer as its JSON text.
    QByteArray ShelfList(const ServiceRequest &request) const;
    // Each book's shelf list entry up to its shelf time and category, by book id.
    QHash<QString, QByteArray> ShelfEntryTexts() const;
    QJsonObject EditCategory(const QString &userId, const ServiceRequest &request);
    QJsonObject EditCategories(const QString &userId, const ServiceRequest &request);
    QJsonObject MoveBooks(const QString &userId, const ServiceRequest &request);
    QJsonObject History(const QString &userId, const ServiceRequest &request);
    QJsonObject BorrowMode(const QString &userId);

    // Facts about a user and a book.
    bool IsBorrowMode(const QString &userId) const;
    bool HasLoan(const QString &userId, const QString &bookId) const;
    bool MayRead(const QString &userId, const QJsonObject &book) const;
    QJsonObject BookAddresses(const QJsonObject &book) const;
    QJsonObject BookListEntry(const QString &userId, const QJsonObject &book) const;
    QString CoverUrl(const QJsonObject &book) const;
    void AddToShelf(QJsonObject &state, const QString &bookId, const QString &category) const;
    void AddHistory(QJsonObject &state, const QString &bookId) const;

    LibraryStore &m_store;
    QString m_baseUrl;
    // The books do not change while the service runs.
    QHash<QString, QByteArray> m_shelfEntryTexts;
};
