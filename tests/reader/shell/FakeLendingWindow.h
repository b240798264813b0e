/*
 * Lets the lending code run in tests by answering all its window roles from one object. A test
 * sets the public fields, such as online and folder, hands roles() to the code under test and then
 * reads what happened from three logs: calls for visible steps, sent for requests and queued for
 * offline entries. Nothing here reacts on its own: no request is answered and no wait is really
 * shown, so a test has to deliver any answer itself.
 */
#pragma once

// The roles the loans ask of the window, without a main window: a plain widget, an account that is
// online or not, the book in hand on an empty shelf, and a log of the requests sent, the entries queued
// for later and the reading side's steps.

#include "reader/data/DefaultShelf.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/WindowRoles.h"

#include <QList>
#include <QPair>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

namespace readertest
{

class FakeLendingWindow : public WindowFrame,
                          public AccountView,
                          public WaitsAndBoxes,
                          public ShellRequests,
                          public ReadingSteps
{
public:
    // The same object fills five roles, followed by the book. The roles are abstract and so passed
    // by reference, which means this window must outlive the BookLending that uses them.
    BookLending::Roles roles() { return {*this, *this, *this, *this, *this, book}; }

    QWidget *window() override { return &windowWidget; }
    QStackedWidget *pages() override { return &stack; }
    CTitleBar *titleBar() override { return nullptr; }
    bool fillsScreen() const override { return false; }
    void relayout() override {}

    QString userId() const override { return QStringLiteral("u1"); }
    QByteArray token() const override { return "tok"; }
    bool isGuest() const override { return false; }
    bool isOnline() const override { return online; }
    bool isBorrowMode() const override { return true; }
    QString institutionId() const override { return QStringLiteral("i1"); }
    std::optional<QString> phone() const override { return std::nullopt; }
    QString apiBase() const override { return QStringLiteral("http://127.0.0.1:1/api"); }
    QString bookFolder(const QString &) const override { return folder; }
    ReadingController::Account account() const override { return {}; }

    // The text goes into the log and the flag is dropped, so an entry reads "wait " plus the text.
    void showWait(bool, const QString &text) override { calls.append("wait " + text); }
    void hideWait() override { calls.append("hideWait"); }
    void showDownloadingWait() override { calls.append("downloadingWait"); }
    CDownWait *waitBox() const override { return nullptr; }
    // Stays false even after showWait(); tests should look for the wait in calls instead.
    bool isWaitShown() const override { return false; }
    void closeMessageBoxes(bool) override {}
    bool isReasonPromptOpen() const override { return false; }
    // True means offline, the reverse of the online field. No message is logged.
    bool checkOffline() override { return !online; }

    ServiceSender serviceSender() override { return {}; }
    void send(const ServiceRequest &request, const QByteArray &body) override { sent.append({request.code, body}); }
    // Routed requests end up in the same log as direct ones, so sent cannot show which way a
    // request took.
    void sendRouted(const ServiceRequest &request, const QByteArray &body) override { send(request, body); }
    // Kept apart from sent, so a test can tell an entry saved for later from a request that went
    // out.
    void queueOffline(const QString &kind, const QVariant &value) override { queued.append({kind, value}); }
    void finishRequests() override {}

    // Not wanted by the tests that use this window.
    BookRequests &bookRequests() const override { std::abort(); }
    // A reference cannot be null as the pointers above can, so an unexpected call ends the test
    // program at once instead of going on with a made-up object.
    BookSync &bookSync() const override { std::abort(); }

    void openBook(const ShelfEntry &) override { calls.append("openBook"); }
    void backToShelf() override { calls.append("backToShelf"); }
    void leaveReading() override { calls.append("leaveReading"); }
    void editBook(const QString &value) override { calls.append("editBook " + value); }
    void requestBookInfo(bool) override {}
    // Not just logged: the attribute is set on the record of the book in hand, and later reads of
    // that record see it.
    void setRecordAttribute(const QString &name, const QString &value) override { book.record().setAttribute(name, value); }
    QString bookPath() const override { return path; }
    void setBookPath(const QString &value) override { path = value; }
    CToolBar *toolBar() const override { return nullptr; }
    ReadWidget *readWidget() const override { return nullptr; }

    QWidget windowWidget;
    QStackedWidget stack;
    // Must stay declared before book, which is constructed with it. The user id given to book is
    // the same u1 that userId() returns.
    DefaultShelf shelfFile;
    BookInHand book{shelfFile, [] { return QStringLiteral("u1"); }};
    bool online = true;
    QString path;
    // Where books are downloaded; none by default.
    QString folder;
    QStringList calls;
    QList<QPair<int, QByteArray>> sent;
    QList<QPair<QString, QVariant>> queued;
};

} // namespace readertest
