// The book-operations controller on the main window: what it needs to know, and the steps it asks of the
// window (attributes, loan times, the merged book list, the history page, requests about a book).
#include "reader/shell/MainWindow.h"

#include "reader/data/DataFolder.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/ResponseRules.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/view/ShelfList.h"

void MainWindow::createBookOperations()
{
    m_bookOps->setHost({[this] { return m_account->userId(); }, [] { return DataFolder::current().root(); },
                        [this](const QString &bookId) { return m_readingSide->bookFolder(bookId); },
                        [this] { return m_shelfList ? m_shelfList->classifyName() : QString(); },
                        [this] { return m_account->isBorrowMode(); }, [this] { return m_book.editCondition(); },
                        [this] { m_downloadFlow->state().requested = false; }});
    BookOperationsController *books = m_bookOps.get();
    connect(books, &BookOperationsController::signal_attribute, &m_book, &BookInHand::setAttribute);
    connect(books, &BookOperationsController::signal_expiryWanted, this,
            [this](const QStringList &bookIds) { m_readingSide->requests().requestExpireTimes(bookIds); });
    connect(books, &BookOperationsController::signal_listMerged, this, [this] {
        m_readingSide->requests().setExpiryList({});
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
            [this](const QString &bookId) { m_readingSide->requests().requestBookButton(bookId); });
    connect(books, &BookOperationsController::signal_catalogueWanted, this,
            [this](const QString &bookId) { m_readingSide->requests().requestCatalogue(bookId); });
    connect(books, &BookOperationsController::signal_bookMoved, this,
            [this](const QString &oldName, const QString &newName, const QStringList &ids) {
                m_readingSide->requests().sendBookMoves(oldName, newName, ids);
            });
    connectBookOperationAnswers();
}
