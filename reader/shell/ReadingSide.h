#pragma once

// The open book as the window holds it: the opener and its reading page, the reading records, the
// requests about one book and its sync with the service, and the paged view of PDF books. It reaches the
// window only through the roles and the request hosts it is given, and the book in hand through
// BookInHand; the reading controller is the session's, or its own when it is given none. It answers
// the opener's and the tracker's requests about the open book itself. The shelf screen, made after it
// because it needs the reading side too, joins it through attachShelf, which makes the opener and the
// tracker.

#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/ReadingController.h"
#include "reader/shell/WindowRoles.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class BookInHand;
class BookOpener;
class CToolBar;
class PdfPageView;
class ReadWidget;
class ReadingTracker;
struct ShelfEntry;

class ReadingSide : public QObject, public OpenBookRequests, public ReadingSteps
{
    Q_OBJECT

public:
    // What the open book asks of the window and the loans.
    struct Roles
    {
        WindowFrame &frame;
        WindowSteps &windowSteps;
        AccountView &account;
        WaitsAndBoxes &waits;
        ShellRequests &service;
        LendingSteps &lending;
    };
    // The request hosts; the book sync's steps about the book in hand are filled in here.
    struct Links
    {
        BookRequests::Host requests;
        BookSync::Host sync;
    };

    ReadingSide(BookInHand &book, ReadingController *reading, const Roles &roles, Links links,
                QObject *parent = nullptr);
    ~ReadingSide() override;

    // The shelf the open book works with, once; it outlives the reading side. Until then no book opens.
    void attachShelf(ShelfSteps &shelf);

    BookOpener &opener() const { return *m_opener; }
    ReadingTracker &tracker() const { return *m_tracker; }
    ReadingController &reading() const { return m_reading; }
    BookRequests &bookRequests() const override { return *m_requests; }
    BookSync &bookSync() const override { return *m_sync; }
    // The reader as the reading records and the mark sync name it now.
    ReadingController::Account account() const;

    // The reading page; none while the shelf shows.
    ReadWidget *readWidget() const override;
    CToolBar *toolBar() const override;
    PdfPageView *pdfView() const;

    // Opens the book of a shelf entry, unless a book is open or being opened.
    void openBook(const ShelfEntry &entry) override;
    // The follow-up of an open that waited for the service.
    void startReading();
    void backToShelf() override;
    void leaveReading() override;
    void setRecordAttribute(const QString &name, const QString &value) override;
    QString bookPath() const override;
    void setBookPath(const QString &path) override;
    // A mark deleted in the reading view.
    void deleteMark(const QByteArray &ruid);
    // Syncs the book with the service, then reads it (or asks for its reading rules first).
    void syncBook(const QString &bookId) override;
    QString syncBookId() const override;
    void requestRoleInfo(const QString &bookId) override;
    // Asks the service again for the marks of the book in hand.
    void requestServerMarks() override;
    // A loan operation ("Download", "Borrow", "Renew", ...) on the book in hand or the one named.
    void editBook(const QString &condition) override;
    // The book list for the book in hand (refresh) or the one named, its answer merged or added.
    void requestBookInfo(bool refresh) override;
    // The service's answer about the right to read a book that is not borrowed.
    void onNonBorrowReply(int code, const QString &message, const QVariantMap &data);
    // The service's marks of the open book, for the reading view; a service that gives the time of its
    // answer (serverTime) has the next fetch ask for what changed since then.
    void applyServerMarks(const QVariantList &entries, const QString &serverTime = QString());
    // What the service stored of an upload (ids, and both texts of a note edited elsewhere too) goes into
    // the local records.
    void takeStoredMarks(const QVariantList &stored);

private:
    void createPdfView();
    void connectReading();

    BookInHand &m_book;
    std::unique_ptr<ReadingController> m_ownReading;
    ReadingController &m_reading;
    Roles m_roles;
    ShelfSteps *m_shelf = nullptr;
    std::unique_ptr<BookRequests> m_requests;
    std::unique_ptr<BookSync> m_sync;
    std::unique_ptr<ReadingTracker> m_tracker;
    std::unique_ptr<BookOpener> m_opener;
};
