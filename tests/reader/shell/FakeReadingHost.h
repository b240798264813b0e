/*
 * Gives the code that opens and tracks books a host whose answers a test controls. The fields
 * online, guest and pendingSyncBookId decide what the host reports, and the steps asked of it are
 * written to calls as short texts in the order they came. The reading controller and the book in
 * hand are real objects, so their effects are caught through signals: request codes go to
 * sentCodes, attribute changes to calls. The two lists are separate, so the order between a
 * request and a step cannot be read from them.
 */
#pragma once

// A ReadingHost without a main window: a plain widget, an empty shelf, a reading controller whose
// requests are recorded, the book in hand, and a log of what the opener and the tracker asked of the
// window (and the attributes they wrote).

#include "reader/data/DefaultShelf.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/ReadingHost.h"

#include <QMap>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

namespace readertest
{

class FakeReadingHost : public ReadingHost
{
public:
    FakeReadingHost()
    {
        // Keeps the request's code and drops its body. The connection uses this object without a
        // context, which holds because the controller is a member and goes away with it.
        QObject::connect(&controller, &ReadingController::signal_send,
                         [this](const ServiceRequest &request, const QByteArray &) { sentCodes.append(request.code); });
        QObject::connect(&book, &BookInHand::attributeSet, [this](const QString &bookId, const QString &name,
                                                                  const QString &value) {
            // Gives entries such as "attribute b1 part=3". The three texts are filled in by one
            // arg() call, so a percent sign inside a value is not mistaken for a placeholder.
            calls.append(QStringLiteral("attribute %1 %2=%3").arg(bookId, name, value));
        });
    }

    QWidget *window() override { return &windowWidget; }
    QStackedWidget *pages() override { return &stack; }
    CTitleBar *titleBar() override { return nullptr; }
    // The shelf's list, page and controller are all null here, so code run against this host has
    // to cope without a shelf on screen.
    ShelfList *shelfList() override { return nullptr; }
    ShelfPage *shelfPage() override { return nullptr; }
    ShelfController *shelfController() override { return nullptr; }
    ReadingController &reading() override { return controller; }

    DefaultShelf &shelf() override { return shelfFile; }
    QString userId() const override { return QStringLiteral("u1"); }
    // Built anew at each call from the current fields, so a test may change online or guest
    // between two steps.
    ReadingController::Account account() const override
    {
        ReadingController::Account value;
        value.token = "tok";
        value.online = online;
        value.guest = guest;
        value.userId = QStringLiteral("u1");
        return value;
    }
    bool isOnline() const override { return online; }
    bool isGuest() const override { return guest; }
    bool isNotBorrowMode() const override { return true; }
    bool fillsScreen() const override { return false; }
    void relayout() override {}
    bool checkOffline() override { return !online; }

    void showWait(bool, const QString &text) override { calls.append("wait " + text); }
    void hideWait() override { calls.append("hideWait"); }
    // Does not follow showWait(): the wait can be seen in calls but is never reported as shown.
    bool isWaitShown() const override { return false; }
    void closeMessageBoxes(bool) override {}
    bool isReasonPromptOpen() const override { return false; }

    // Empty unless a test sets it, which stands for no book waiting to be synchronised.
    QString syncBookId() const override { return pendingSyncBookId; }
    bool isDownloading() const override { return false; }

    // Reports success every time, so the path where a page fails to open cannot be reached through
    // this host.
    bool openWebPage(const QString &path, bool, const QString &) override
    {
        calls.append("web " + path);
        return true;
    }
    void deleteBook(const QString &, const QString &bookId, bool deleteFiles) override
    {
        // The entry ends in "files" or "record", which tells whether the book's files were to go
        // as well; the user id is not logged.
        calls.append(QStringLiteral("delete %1 %2").arg(bookId, deleteFiles ? "files" : "record"));
    }
    void startDownload() override { calls.append("download"); }
    // With an id the entry is "download b1", while startDownload() logs a bare "download", so a
    // test can tell the two calls apart.
    void requestDownload(const QString &bookId) override { calls.append("download " + bookId); }
    void requestRoleInfo(const QString &bookId) override { calls.append("roleInfo " + bookId); }
    void syncBook(const QString &bookId) override { calls.append("sync " + bookId); }
    void requestServerMarks() override { calls.append("serverMarks"); }
    void sendReadingRight(const QByteArray &) override { calls.append("readingRight"); }
    // The three flags are dropped: a test sees that an offer was kept, not which one.
    void keepReadingOffer(bool, bool, bool) override { calls.append("offer"); }
    void showReadingOffer() override { calls.append("showOffer"); }
    // Two different texts, so that a test can tell the whole book from the remaining parts.
    void continueDownload(bool whole) override { calls.append(whole ? "download whole" : "download rest"); }
    void reloadShelf(const QString &) override { calls.append("reloadShelf"); }
    // This call and the two after it leave no entry, so a test cannot tell from calls whether they
    // were made.
    void dropPendingCommand() override {}
    void connectReadingView(ReadWidget *) override {}
    void finishRequests() override {}

    QWidget windowWidget;
    QStackedWidget stack;
    // Has to come before book, which takes it in its constructor.
    DefaultShelf shelfFile;
    ReadingController controller;
    BookInHand book{shelfFile, [] { return QStringLiteral("u1"); }};
    bool online = true;
    bool guest = false;
    QString pendingSyncBookId;
    QList<int> sentCodes;
    QStringList calls;
};

} // namespace readertest
