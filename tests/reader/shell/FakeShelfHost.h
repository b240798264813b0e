/*
 * The host keeps the reader's state in plain public members, which a test sets before a step and
 * reads after it; getters and setters go straight to them. Actions without state are written to
 * calls as text. Requests go to sent with their bodies and offline entries go to queued, so
 * nothing leaves the process through this host.
 */
#pragma once

// A ShelfHost without a main window: a plain widget, an account that is online or not, and a log of the
// requests sent and the entries queued for later.

#include "reader/shell/ShelfHost.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

namespace readertest
{

class FakeShelfHost : public ShelfHost
{
public:
    QWidget *window() override { return &windowWidget; }
    QStackedWidget *pages() override { return &stack; }
    CTitleBar *titleBar() override { return nullptr; }
    CToolBar *toolBar() override { return nullptr; }
    // With no read widget, title bar or tool bar, only code paths that manage without them can run
    // on this host.
    ReadWidget *readWidget() override { return nullptr; }

    QString userId() const override { return QStringLiteral("u1"); }
    QByteArray token() const override { return "tok"; }
    bool isGuest() const override { return false; }
    bool isOnline() const override { return online; }
    // Fixed to borrow mode with an institution, where FakeReadingWindow answers false and has no
    // institution.
    bool isBorrowMode() const override { return true; }
    QString institutionId() const override { return QStringLiteral("i1"); }
    std::optional<QString> phone() const override { return std::nullopt; }
    // A loopback address, so a request built from it by mistake stays on this machine.
    QString apiBase() const override { return QStringLiteral("http://127.0.0.1:1/api"); }
    QString bookFolder(const QString &) const override { return QString(); }

    // Hands out the member itself, so what the code under test writes through the reference is
    // what the test reads in record.
    QMap<QString, QString> &currentRecord() override { return record; }
    QMap<QString, QString> &currentBookValues() override { return bookValues; }
    // Derived from record and not stored separately: it is empty until record has a "bookid"
    // entry, and changes as soon as that entry does.
    QString currentBookId() const override { return record.value("bookid"); }
    QString bookPath() const override { return path; }
    void setBookPath(const QString &value) override { path = value; }
    int editCondition() const override { return condition; }
    void setEditCondition(int value) override { condition = value; }
    bool isOpenedFromHistory() const override { return fromHistory; }
    void setOpenedFromHistory(bool value) override { fromHistory = value; }

    bool isOnShelf() const override { return onShelf; }
    void setOnShelf(bool value) override { onShelf = value; }
    void showWait(bool, const QString &text) override { calls.append("wait " + text); }
    void hideWait() override { calls.append("hideWait"); }
    void showDownloadingWait() override { calls.append("downloadingWait"); }
    CDownWait *waitBox() override { return nullptr; }
    void closeMessageBoxes(bool) override {}

    // Not wanted by the tests that use this host.
    BookRequests &bookRequests() override { std::abort(); }
    BookSync &bookSync() override { std::abort(); }
    ServiceSender serviceSender() override { return {}; }
    // Code and body are stored together in the order sent, so a test can check both the sequence
    // and the contents.
    void send(const ServiceRequest &request, const QByteArray &body) override { sent.append({request.code, body}); }
    // Forwards to send(), so sent does not tell a routed request from a direct one.
    void sendRouted(const ServiceRequest &request, const QByteArray &body) override { send(request, body); }
    void queueOffline(const QString &kind, const QVariant &value) override { queued.append({kind, value}); }

    // Logs that a book was opened but not which one.
    void openBook(const ShelfBook &) override { calls.append("openBook"); }
    void backToShelf() override { calls.append("backToShelf"); }
    void leaveReading() override { calls.append("leaveReading"); }
    void endOpening() override { calls.append("endOpening"); }
    void editBook(const QString &value) override { calls.append("editBook " + value); }
    // Ignored: neither record nor bookValues changes, so a test can't observe attributes set this
    // way.
    void setBookAttribute(const QString &, const QString &, const QString &) override {}
    void setCurrentBookAttributes(const QMap<QString, QString> &) override {}
    // Writes into the same map currentRecord() exposes. Setting "bookid" here therefore also
    // changes currentBookId().
    void setRecordAttribute(const QString &name, const QString &value) override { record.insert(name, value); }
    void requestBookInfo(bool) override {}
    void hideHelpMenu() override {}
    void runPendingCommand() override {}

    QWidget windowWidget;
    QStackedWidget stack;
    bool online = true;
    bool onShelf = true;
    QMap<QString, QString> record;
    QMap<QString, QString> bookValues;
    QString path;
    int condition = 0;
    bool fromHistory = false;
    QStringList calls;
    QList<QPair<int, QByteArray>> sent;
    QList<QPair<QString, QVariant>> queued;
};

} // namespace readertest
