/*
 * A single object plays each role the opener and the tracker need, so both work on the same state
 * and write to the same log. The overrides fall into three kinds: some append a line to calls,
 * some answer from fixed values or from the online and guest flags, and the rest do nothing.
 * Requests the controller emits are caught by a signal connection and end up in sentCodes, apart
 * from calls. A test sets the flags, runs the code against openerRoles or trackerRoles, then
 * compares the two logs.
 */
#pragma once

// The roles the opener and the tracker ask of the window, without a main window: a plain widget, an
// empty shelf, a reading controller whose requests are recorded, the book in hand, and a log of what
// the opener and the tracker asked for (and the attributes they wrote).

#include "reader/data/DefaultShelf.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/WindowRoles.h"

#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

namespace readertest
{

class FakeReadingWindow : public WindowFrame,
                          public WindowSteps,
                          public AccountView,
                          public WaitsAndBoxes,
                          public ShellRequests,
                          public OpenBookRequests,
                          public LendingSteps,
                          public ShelfSteps
{
public:
    // Both connections capture this, and their senders are members of the same object, so a
    // captured pointer is not used once the window is gone.
    FakeReadingWindow()
    {
        // The body is dropped and only the request's code is kept, so tests can check which
        // requests went out but not what they carried.
        QObject::connect(&controller, &ReadingController::signal_send,
                         [this](const ServiceRequest &request, const QByteArray &) { sentCodes.append(request.code); });
        // An attribute written through the book in hand shows up as, for example, "attribute b1
        // download=1". The three-argument arg() fills the places in one pass, so a value that
        // itself holds "%1" is logged unchanged.
        QObject::connect(&book, &BookInHand::attributeSet,
                         [this](const QString &bookId, const QString &name, const QString &value) {
                             calls.append(QStringLiteral("attribute %1 %2=%3").arg(bookId, name, value));
                         });
    }

    // The initialisers go by position and are all this object, so a call through one role is
    // visible to the others and in the shared log. The roles refer to this window, which therefore
    // has to outlive whatever is built from them.
    BookOpener::Roles openerRoles() { return {*this, *this, *this, *this, *this, *this, *this, *this}; }
    // The tracker takes one role fewer than the opener; the compiler picks the base for each
    // position, so the lists need no casts.
    ReadingTracker::Roles trackerRoles() { return {*this, *this, *this, *this, *this, *this, *this}; }

    QWidget *window() override { return &windowWidget; }
    QStackedWidget *pages() override { return &stack; }
    // There is no title bar, so code driven through this window must not dereference the result
    // unchecked.
    CTitleBar *titleBar() override { return nullptr; }
    bool fillsScreen() const override { return false; }
    void relayout() override {}

    void hideHelpMenu() override {}
    void connectReadingView(ReadWidget *) override {}
    // Reports success whatever the path is, and logs only the path; the other two arguments leave
    // no trace.
    bool openWebPage(const QString &path, bool, const QString &) override
    {
        calls.append("web " + path);
        return true;
    }
    void runPendingCommand() override {}
    void dropPendingCommand() override {}

    // The same user id is spelled out in account() and in the callback given to book; change the
    // three together, or the roles disagree about who is logged in.
    QString userId() const override { return QStringLiteral("u1"); }
    QByteArray token() const override { return "tok"; }
    bool isGuest() const override { return guest; }
    bool isOnline() const override { return online; }
    bool isBorrowMode() const override { return false; }
    QString institutionId() const override { return QString(); }
    std::optional<QString> phone() const override { return std::nullopt; }
    QString apiBase() const override { return QString(); }
    QString bookFolder(const QString &) const override { return QString(); }
    // Built anew on each call, so a flag flipped halfway through a test is seen by the next
    // caller. The token and user id match what token() and userId() return.
    ReadingController::Account account() const override
    {
        ReadingController::Account value;
        value.token = "tok";
        value.online = online;
        value.guest = guest;
        value.userId = QStringLiteral("u1");
        return value;
    }

    void showWait(bool, const QString &text) override { calls.append("wait " + text); }
    void hideWait() override { calls.append("hideWait"); }
    void showDownloadingWait() override {}
    CDownWait *waitBox() const override { return nullptr; }
    bool isWaitShown() const override { return false; }
    void closeMessageBoxes(bool) override {}
    bool isReasonPromptOpen() const override { return false; }
    // Answers true when offline, the reverse of isOnline(), and neither prompts nor logs.
    bool checkOffline() override { return !online; }

    ServiceSender serviceSender() override { return {}; }
    // Swallowed without a log entry, unlike requests that go through sendRouted or the controller.
    void send(const ServiceRequest &, const QByteArray &) override {}
    // Only the NonBorrow request is logged, as "readingRight"; a request with another code passes
    // without a trace, so its absence from calls proves nothing.
    void sendRouted(const ServiceRequest &request, const QByteArray &) override
    {
        if (request.code == ServiceRequests::NonBorrow.code)
            calls.append("readingRight");
    }
    void queueOffline(const QString &, const QVariant &) override {}
    void finishRequests() override {}

    // Not wanted by the tests that use this window.
    BookRequests &bookRequests() const override { std::abort(); }
    // Returns what the test put in pendingSyncBookId; syncBook() logs its call but does not change
    // this value.
    QString syncBookId() const override { return pendingSyncBookId; }
    void requestRoleInfo(const QString &bookId) override { calls.append("roleInfo " + bookId); }
    void syncBook(const QString &bookId) override { calls.append("sync " + bookId); }
    void requestServerMarks() override { calls.append("serverMarks"); }

    bool isDownloading() const override { return false; }
    void startDownload() override { calls.append("download"); }
    void continueDownload(bool whole) override { calls.append(whole ? "download whole" : "download rest"); }
    void keepReadingOffer(bool, bool, bool) override { calls.append("offer"); }
    void showReadingOffer() override { calls.append("showOffer"); }

    DefaultShelf &shelf() override { return shelfFile; }
    ShelfList *list() const override { return nullptr; }
    ShelfPage *page() const override { return nullptr; }
    void markHistoryStale() override { calls.append("historyStale"); }
    void readingRecordAdded(const QString &bookId) override { calls.append("readingRecordAdded " + bookId); }
    void reloadShelf(const QString &) override { calls.append("reloadShelf"); }
    // The first argument is not logged. Deleting b1 with its files gives "delete b1 files"; with
    // deleteFiles false it gives "delete b1 record".
    void deleteBook(const QString &, const QString &bookId, bool deleteFiles) override
    {
        calls.append(QStringLiteral("delete %1 %2").arg(bookId, deleteFiles ? "files" : "record"));
    }

    QWidget windowWidget;
    QStackedWidget stack;
    DefaultShelf shelfFile;
    ReadingController controller;
    // Must stay below shelfFile: members are built in order of declaration, and the book is handed
    // the shelf while it is being constructed.
    BookInHand book{shelfFile, [] { return QStringLiteral("u1"); }};
    bool online = true;
    bool guest = false;
    QString pendingSyncBookId;
    // Kept apart from calls, so the order between a sent request and a logged call can't be read
    // from the two lists.
    QList<int> sentCodes;
    QStringList calls;
};

} // namespace readertest
