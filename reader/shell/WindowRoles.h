#pragma once

// The roles the parts of the main window play for each other, one small interface each. A class takes
// the roles it uses and nothing more; each role is played where its work is done (the account by the
// account controller, the service by the window's requests, the shelf by the shelf screen, the reading
// side, the loans and the window by themselves), and tests provide the few a class needs. The book in
// hand (BookInHand) and the reading controller are handed over as they are.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/ReadingController.h"
#include "reader/shell/ServiceSender.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class BookRequests;
class BookSync;
class CDownWait;
class CTitleBar;
class CToolBar;
class DefaultShelf;
class QStackedWidget;
class QWidget;
class ReadWidget;
class ShelfList;
class ShelfPage;
struct ShelfEntry;

// The window's widgets: the parent of boxes and dialogs, the page stack and the title bar.
class WindowFrame
{
public:
    virtual ~WindowFrame() = default;

    virtual QWidget *window() = 0;
    virtual QStackedWidget *pages() = 0;
    virtual CTitleBar *titleBar() = 0;
    virtual bool fillsScreen() const = 0;
    // Lays the window's content out again at once (the title bar changed its form).
    virtual void relayout() = 0;
};

// What only the window itself does for the others.
class WindowSteps
{
public:
    virtual ~WindowSteps() = default;

    virtual void hideHelpMenu() = 0;
    // The window's answers to what the reading view and its toolbar report.
    virtual void connectReadingView(ReadWidget *view) = 0;
    virtual bool openWebPage(const QString &path, bool withBook, const QString &bookId) = 0;
    // A hand-off command that waited for the user's shelf runs now, or is forgotten.
    virtual void runPendingCommand() = 0;
    virtual void dropPendingCommand() = 0;
};

// The account the window works for.
class AccountView
{
public:
    virtual ~AccountView() = default;

    virtual QString userId() const = 0;
    virtual QByteArray token() const = 0;
    virtual bool isGuest() const = 0;
    virtual bool isOnline() const = 0;
    virtual bool isBorrowMode() const = 0;
    virtual QString institutionId() const = 0;
    // The telephone the recommendation form starts with; none for accounts that show none.
    virtual std::optional<QString> phone() const = 0;
    virtual QString apiBase() const = 0;
    // The folder of a book's files for the account; empty for an id that would leave the data folder.
    virtual QString bookFolder(const QString &bookId) const = 0;
    // The reader as the reading records and the mark sync name it now.
    virtual ReadingController::Account account() const = 0;
};

// The waits and message boxes shown over the window.
class WaitsAndBoxes
{
public:
    virtual ~WaitsAndBoxes() = default;

    virtual void showWait(bool modal, const QString &text) = 0;
    virtual void hideWait() = 0;
    // The wait of a download, shown over the cover view only.
    virtual void showDownloadingWait() = 0;
    virtual CDownWait *waitBox() const = 0;
    virtual bool isWaitShown() const = 0;
    virtual void closeMessageBoxes(bool all) = 0;
    virtual bool isReasonPromptOpen() const = 0;
    // Whether a request would go nowhere; says so to the user when it would.
    virtual bool checkOffline() = 0;
};

// The window's ways to the service.
class ShellRequests
{
public:
    virtual ~ShellRequests() = default;

    virtual ServiceSender serviceSender() = 0;
    virtual void send(const ServiceRequest &request, const QByteArray &body) = 0;
    // The answer goes to the route of the request's kind.
    virtual void sendRouted(const ServiceRequest &request, const QByteArray &body) = 0;
    // Kept in the offline queue until the service can be reached.
    virtual void queueOffline(const QString &kind, const QVariant &value) = 0;
    // Lets the records and positions go out before the program ends.
    virtual void finishRequests() = 0;
};

// What the shelf and the loans ask of the reading side.
class ReadingSteps
{
public:
    virtual ~ReadingSteps() = default;

    // The requests about books and their sync with the service.
    virtual BookRequests &bookRequests() const = 0;
    virtual BookSync &bookSync() const = 0;
    // Opens the book of the shelf entry the user chose.
    virtual void openBook(const ShelfEntry &entry) = 0;
    virtual void backToShelf() = 0;
    virtual void leaveReading() = 0;
    // A loan operation ("Download", "Borrow", "Renew", ...) on the book in hand or the one named.
    virtual void editBook(const QString &condition) = 0;
    virtual void requestBookInfo(bool refresh) = 0;
    // An attribute of the book in hand, in its record and on the shelf.
    virtual void setRecordAttribute(const QString &name, const QString &value) = 0;
    virtual QString bookPath() const = 0;
    virtual void setBookPath(const QString &path) = 0;
    // The reading page; none while the shelf shows.
    virtual CToolBar *toolBar() const = 0;
    virtual ReadWidget *readWidget() const = 0;
};

// What the opener and the tracker ask of the open book's requests.
class OpenBookRequests
{
public:
    virtual ~OpenBookRequests() = default;

    virtual BookRequests &bookRequests() const = 0;
    // The book whose sync with the service is awaited.
    virtual QString syncBookId() const = 0;
    virtual void requestRoleInfo(const QString &bookId) = 0;
    virtual void syncBook(const QString &bookId) = 0;
    virtual void requestServerMarks() = 0;
};

// What the reading side asks of the loans.
class LendingSteps
{
public:
    virtual ~LendingSteps() = default;

    virtual bool isDownloading() const = 0;
    virtual void startDownload() = 0;
    // The rest of a book not downloaded whole: all of it, or the pages still missing.
    virtual void continueDownload(bool whole) = 0;
    // The offers the reading right's answer named, kept for the offer box, and the box shown over the book.
    virtual void keepReadingOffer(bool purchase, bool freePda, bool reserve) = 0;
    virtual void showReadingOffer() = 0;
};

// What the reading side asks of the shelf.
class ShelfSteps
{
public:
    virtual ~ShelfSteps() = default;

    virtual DefaultShelf &shelf() = 0;
    // The shelf's list and its filling; none before they are built.
    virtual ShelfList *list() const = 0;
    virtual ShelfPage *page() const = 0;
    // A new reading record: the history page is asked for again when it shows next.
    virtual void markHistoryStale() = 0;
    // The service took a reading record of the book (see ShelfController::readingRecordAdded).
    virtual void readingRecordAdded(const QString &bookId) = 0;
    // The shelf read again, with the category to show (or none).
    virtual void reloadShelf(const QString &category) = 0;
    virtual void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) = 0;
};
