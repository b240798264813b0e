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
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/SystemHelpers.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"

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
    return ::bookFolder(DataFolder::current().root(), userId(), !token().isEmpty(), bookId);
}

void MainWindow::createBookSync()
{
    BookSync::Host host;
    host.send = [this](const QByteArray &body) { sendRouted(ServiceRequests::SyncBook, body); };
    host.currentBookId = [this] { return m_book.bookId(); };
    host.isWithdrawnBoxOpen = [this] { return m_opener->isWithdrawnBoxOpen(); };
    host.endOpening = [this] { m_book.endOpening(); };
    host.setAttribute = [this](const QString &bookId, const QString &name, const QString &value) {
        m_book.setAttribute(bookId, name, value);
    };
    host.shelfPath = [this](const QString &bookId) -> std::optional<QString> {
        const QDomNamedNodeMap book = m_shelf.findBook("bookid", bookId, "userid", userId());
        if (book.isEmpty())
            return std::nullopt;
        return attributeValue(book, "filepath");
    };
    host.deleteBook = [this](const QString &path, const QString &bookId) { on_bookDelete_slot(path, bookId, true); };
    host.reloadShelf = [this] {
        on_reloadShelf_slot(m_shelfList ? m_shelfList->classifyName() : QStringLiteral("全部分类"));
    };
    host.window = this;
    m_bookSync = std::make_unique<BookSync>(std::move(host));
}

void MainWindow::createBookOperations()
{
    m_bookOps->setHost({[this] { return userId(); }, [] { return DataFolder::current().root(); },
                        [this](const QString &bookId) { return bookFolder(bookId); },
                        [this] { return m_shelfList ? m_shelfList->classifyName() : QString(); },
                        [this] { return !isNotBorrowMode(); }, [this] { return m_book.editCondition(); },
                        [this] { m_downloadFlow->state().requested = false; }});
    BookOperationsController *books = m_bookOps.get();
    connect(books, &BookOperationsController::signal_attribute, &m_book, &BookInHand::setAttribute);
    connect(books, &BookOperationsController::signal_expiryWanted, this,
            [this](const QStringList &bookIds) { m_bookRequests->requestExpireTimes(bookIds); });
    connect(books, &BookOperationsController::signal_listMerged, this, [this] {
        m_bookRequests->setExpiryList({});
        deleteWaitBox();
        const QString shown = m_shelfList ? m_shelfList->classifyName() : QString();
        on_reloadShelf_slot(shown.isEmpty() ? QStringLiteral("全部分类") : shown);
    });
    connect(books, &BookOperationsController::signal_historyAction, this,
            [this](const QString &bookId, const QString &text) { m_shelfController->setHistoryAction(bookId, text); });
    connect(books, &BookOperationsController::signal_bookListed, this,
            [this](const QString &bookId, const QDomNamedNodeMap &record) {
                if (m_shelfPage)
                    m_shelfPage->refreshBook(false, bookId, record);
                m_downloadFlow->state().operationPending = false;
                m_shelfController->awaitAddedBookMove();
            });
    connect(books, &BookOperationsController::signal_bookButtonWanted, this,
            [this](const QString &bookId) { m_bookRequests->requestBookButton(bookId); });
    connect(books, &BookOperationsController::signal_catalogueWanted, this,
            [this](const QString &bookId) { m_bookRequests->requestCatalogue(bookId); });
    connect(books, &BookOperationsController::signal_bookMoved, this,
            [this](const QString &oldName, const QString &newName, const QStringList &ids) {
                m_bookRequests->sendBookMoves(oldName, newName, ids);
            });
    connectBookOperationAnswers();
}
