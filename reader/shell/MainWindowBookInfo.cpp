// Book information of the main window: the requests about one book (buttons, reading position,
// catalogue, page count, reading rules, synchronisation), the shelf's book-information refresh, the
// book folder, and the loan times of the shelf's borrowed books. The answers about books go to the
// book-operations controller.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/DataFolder.h"
#include "reader/data/FileLog.h"
#include "reader/data/Json.h"
#include "reader/shell/BookFiles.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ResponseRules.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShelfRecord.h"
#include "reader/shell/ShelfRequests.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"

// Hands the request builder everything it needs from the window as callbacks. They capture the
// window and run when called, so token and online state are read at each request rather than fixed
// here; a login after this call is therefore seen. The host is moved into the new object, and
// nothing may use the local afterwards.
void MainWindow::createBookRequests()
{
    BookRequests::Host host;
    host.sendRouted = [this](const ServiceRequest &request, const QByteArray &body, const QByteArray &context) {
        sendRouted(request, body, context);
    };
    host.sendPlain = [this](const ServiceRequest &request, const QByteArray &body) { send(request, body); };
    host.queueOffline = [this](const QString &kind, const QVariant &value) { queueOffline(kind, value); };
    host.editBooks = [this](const QVariantList &moves) { m_shelfController->requestBookEdit(moves); };
    host.token = [this] { return token(); };
    host.online = [this] { return isOnline(); };
    host.window = this;
    m_bookRequests = std::make_unique<BookRequests>(std::move(host));
}

// Sends the synchronisation first and goes on without waiting for its answer. Outside borrow mode
// reading starts at once; in borrow mode the reading rule is requested instead, and onReadRule
// starts the reading when that answer arrives.
void MainWindow::syncBook(const QString &bookId)
{
    m_bookSync->sync(bookId);
    if (isNotBorrowMode())
        startReading();
    else
        m_bookRequests->requestReadRule(bookId);
}

QString MainWindow::bookFolder(const QString &bookId) const
{
    // The leading :: is needed: without it the name would find this member, not the free function.
    // The third argument tells whether a token is present.
    return ::bookFolder(DataFolder::current().root(), userId(), !token().isEmpty(), bookId);
}

void MainWindow::createBookSync()
{
    BookSync::Host host;
    host.send = [this](const QByteArray &body) { sendRouted(ServiceRequests::SyncBook, body); };
    host.currentBookId = [this] { return currentBookId(); };
    host.isWithdrawnBoxOpen = [this] { return m_opener->isWithdrawnBoxOpen(); };
    host.endOpening = [this] { m_openingBookId.reset(); };
    host.setAttribute = [this](const QString &bookId, const QString &name, const QString &value) {
        setBookAttribute(bookId, name, value);
    };
    // Keeps two cases apart: nullopt when this user has no shelf entry for the book, and a string,
    // possibly empty, when the entry exists.
    host.shelfPath = [this](const QString &bookId) -> std::optional<QString> {
        const QDomNamedNodeMap book = shelf().findBook("bookid", bookId, "userid", userId());
        if (book.isEmpty())
            return std::nullopt;
        return attributeValue(book, "filepath");
    };
    // Passes the path and the id in the order the shelf screen takes them; both are strings, so a
    // swap would compile unnoticed.
    host.deleteBook = [this](const QString &path, const QString &bookId) {
        m_shelfScreen->deleteBook(path, bookId, true);
    };
    host.reloadShelf = [this] { m_shelfScreen->reload(QString()); };
    host.window = this;
    m_bookSync = std::make_unique<BookSync>(std::move(host));
}
