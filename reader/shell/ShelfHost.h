#pragma once

// What the shelf screen and the lending desk need of the window around them: the account, the book in
// hand, the shared waits and boxes, the requests, and the window's own steps (opening a book, going back
// to the shelf, a book operation). The main window provides it; the shelf classes know the window only
// through it.

#include "reader/net/ServiceRequest.h"
#include "reader/shell/ServiceSender.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

class BookRequests;
class BookSync;
class CDownWait;
class CTitleBar;
class CToolBar;
class QStackedWidget;
class QWidget;
class ReadWidget;
struct ShelfBook;

class ShelfHost
{
public:
    virtual ~ShelfHost() = default;

    // The window: parent of the boxes and of the shelf's widgets.
    virtual QWidget *window() = 0;
    virtual QStackedWidget *pages() = 0;
    virtual CTitleBar *titleBar() = 0;
    virtual CToolBar *toolBar() = 0;
    virtual ReadWidget *readWidget() = 0;

    virtual QString userId() const = 0;
    virtual QByteArray token() const = 0;
    virtual bool isGuest() const = 0;
    virtual bool isOnline() const = 0;
    virtual bool isBorrowMode() const = 0;
    virtual QString institutionId() const = 0;
    // The telephone the recommendation form starts with; none for accounts that show none.
    virtual std::optional<QString> phone() const = 0;
    virtual QString apiBase() const = 0;
    virtual QString bookFolder(const QString &bookId) const = 0;

    // The book in hand: its record and values (shared with the reading side), its file, and the
    // condition of the last book operation.
    virtual QMap<QString, QString> &currentRecord() = 0;
    virtual QMap<QString, QString> &currentBookValues() = 0;
    virtual QString currentBookId() const = 0;
    virtual QString bookPath() const = 0;
    virtual void setBookPath(const QString &path) = 0;
    virtual int editCondition() const = 0;
    virtual void setEditCondition(int condition) = 0;
    // The book was asked for on the reading-history page: it opens once downloaded.
    virtual bool isOpenedFromHistory() const = 0;
    virtual void setOpenedFromHistory(bool fromHistory) = 0;

    // The shelf or a book is shown.
    virtual bool isOnShelf() const = 0;
    virtual void setOnShelf(bool onShelf) = 0;
    virtual void showWait(bool modal, const QString &text) = 0;
    virtual void hideWait() = 0;
    // The wait of a download, shown over the cover view only.
    virtual void showDownloadingWait() = 0;
    virtual CDownWait *waitBox() = 0;
    virtual void closeMessageBoxes(bool all) = 0;

    virtual BookRequests &bookRequests() = 0;
    virtual BookSync &bookSync() = 0;
    virtual ServiceSender serviceSender() = 0;
    virtual void send(const ServiceRequest &request, const QByteArray &body) = 0;
    virtual void sendRouted(const ServiceRequest &request, const QByteArray &body) = 0;
    virtual void queueOffline(const QString &kind, const QVariant &value) = 0;

    // The window's steps the shelf and the loans start.
    virtual void openBook(const ShelfBook &book) = 0;
    virtual void backToShelf() = 0;
    virtual void leaveReading() = 0;
    virtual void endOpening() = 0;
    virtual void editBook(const QString &condition) = 0;
    virtual void setBookAttribute(const QString &bookId, const QString &name, const QString &value) = 0;
    virtual void setCurrentBookAttributes(const QMap<QString, QString> &values) = 0;
    // An attribute of the book in hand, in its record and on the shelf.
    virtual void setRecordAttribute(const QString &name, const QString &value) = 0;
    virtual void requestBookInfo(bool refresh) = 0;
    virtual void hideHelpMenu() = 0;
    // A hand-off command that waited for the user's shelf runs now, if there is one.
    virtual void runPendingCommand() = 0;
};
