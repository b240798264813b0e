#pragma once

// What opening a book and keeping its reading records need of the window around them: the shelf, the
// account, the shared waits, and the window's own topics (shelf, downloads, marks) that an open or a
// leave starts. The main window provides it; the reading classes know the window only through it, and
// the book in hand through BookInHand.

#include "reader/shell/ReadingController.h"

#include <QByteArray>
#include <QString>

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

    // The book whose sync with the service is awaited, and whether a download runs.
    virtual QString syncBookId() const = 0;
    virtual bool isDownloading() const = 0;

    // The window's topics an open or a leave starts.
    virtual bool openWebPage(const QString &path, bool withBook, const QString &bookId) = 0;
    virtual void deleteBook(const QString &path, const QString &bookId, bool deleteFiles) = 0;
    virtual void startDownload() = 0;
    // The download of a book not on the shelf, asked for from the reading history.
    virtual void requestDownload(const QString &bookId) = 0;
    virtual void requestRoleInfo(const QString &bookId) = 0;
    virtual void syncBook(const QString &bookId) = 0;
    virtual void requestServerMarks() = 0;
    virtual void sendReadingRight(const QByteArray &body) = 0;
    // The offers the reading right's answer named, kept for the offer box, and the box shown over the book.
    virtual void keepReadingOffer(bool purchase, bool freePda, bool reserve) = 0;
    virtual void showReadingOffer() = 0;
    // The rest of a book not downloaded whole: all of it, or the pages still missing.
    virtual void continueDownload(bool whole) = 0;
    // The shelf read again, with the category to show (or none).
    virtual void reloadShelf(const QString &category) = 0;
    virtual void dropPendingCommand() = 0;
    // The window's answers to what the reading view and its toolbar report.
    virtual void connectReadingView(ReadWidget *view) = 0;
    // Lets the records and positions go out before the program ends.
    virtual void finishRequests() = 0;
};
