#pragma once

// What opening a book and keeping its reading records need of the window around them: the shelf and
// the record of the book in hand, the account, the shared waits, and the window's own topics (shelf,
// downloads, marks) that an open or a leave starts. The main window provides it; the reading classes
// know the window only through it.

#include "reader/shell/ReadingController.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

class CToolBar;
class CTitleBar;
class DefaultShelf;
class QStackedWidget;
class QWidget;
class ReadWidget;
class ShelfController;
class ShelfList;
class ShelfPage;

class ReadingHost
{
public:
    virtual ~ReadingHost() = default;

    // The window: parent of the boxes and of the reading view's own dialogs.
    virtual QWidget *window() = 0;
    virtual QStackedWidget *pages() = 0;
    virtual CTitleBar *titleBar() = 0;
    virtual ShelfList *shelfList() = 0;
    virtual ShelfPage *shelfPage() = 0;
    virtual ShelfController *shelfController() = 0;
    virtual ReadingController &reading() = 0;

    virtual DefaultShelf &shelf() = 0;
    virtual QString userId() const = 0;
    // The record of the book being handled, shared with the downloads.
    virtual QMap<QString, QString> &currentRecord() = 0;
    virtual ReadingController::Account account() const = 0;
    virtual bool isOnline() const = 0;
    virtual bool isGuest() const = 0;
    virtual bool isNotBorrowMode() const = 0;
    virtual bool fillsScreen() const = 0;
    // Lays the window's content out again at once (the title bar changed its form).
    virtual void relayout() = 0;
    // Whether a request would go nowhere; says so to the user when it would.
    virtual bool checkOffline() = 0;

    virtual void showWait(bool modal, const QString &text) = 0;
    virtual void hideWait() = 0;
    virtual bool isWaitShown() const = 0;
    virtual void closeMessageBoxes(bool all) = 0;
    virtual bool isReasonPromptOpen() const = 0;

    // The window's state around an open: the shelf or a book shown, the book being opened, an open
    // waiting for the service, and a book asked for on the history page.
    virtual bool isOnShelf() const = 0;
    virtual void setOnShelf(bool onShelf) = 0;
    virtual void setOpeningBook(std::optional<QString> bookId) = 0;
    virtual void setOpenRequested(bool requested) = 0;
    virtual void setOpenedFromHistory(bool fromHistory) = 0;
    virtual QString syncBookId() const = 0;
    virtual bool isDownloading() const = 0;

    // The window's topics an open or a leave starts.
    virtual bool openWebPage(const QString &path, bool withBook, const QString &bookId) = 0;
    virtual void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) = 0;
    virtual void startDownload() = 0;
    virtual void requestRoleInfo(const QString &bookId) = 0;
    virtual void syncBook(const QString &bookId) = 0;
    virtual void requestServerMarks() = 0;
    virtual void sendReadingRight(const QByteArray &body) = 0;
    virtual void setBookAttribute(const QString &bookId, const QString &name, const QString &value) = 0;
    virtual void reloadShelf() = 0;
    virtual void dropPendingCommand() = 0;
    // The window's answers to what the reading view and its toolbar report.
    virtual void connectReadingView(ReadWidget *view) = 0;
    // Lets the records and positions go out before the program ends.
    virtual void finishRequests() = 0;
};
