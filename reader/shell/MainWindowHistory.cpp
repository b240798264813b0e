// The reading-history page of the main window: the window's side of the shelf controller, which holds
// the page. The window sends the page's requests, shows the wait box and opens a book from a row.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfPage.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ClassifyList.h"
#include "reader/view/ReadedWidget.h"
#include "reader/view/ShelfList.h"

#include <QStackedWidget>

// Creates the shelf controller on the window's own shelf and page stack, so both work on the same
// data. The request object must exist already, because its sender is handed over before any signal
// is connected. The other parts are reached through the window when a signal comes, and the
// category list may still be absent then.
void MainWindow::createShelfController()
{
    m_shelfController = new ShelfController(m_shelf, m_stackedWidget, this);
    m_shelfController->setSender(m_requests->sender());
    connect(m_shelfController, &ShelfController::signal_shelfInfoWanted, this, [this] { refreshShelfInfo(false); });
    connect(m_shelfController, &ShelfController::signal_booksListed, this,
            [this](const QStringList &ids) { m_readingSide->sync().forget(ids); });
    connect(m_shelfController, &ShelfController::signal_categoriesChanged, this, [this] {
        if (m_classifyList)
            m_classifyList->loadShelf(m_shelf);
    });
    connect(m_shelfController, &ShelfController::signal_expireTimesApplied, this, &MainWindow::hideWaitUnlessDownloading);
    connect(m_shelfController, &ShelfController::signal_addedBookMoved, this, &MainWindow::startListedDownload);
    connect(m_shelfController, &ShelfController::signal_tip, this, [this](const QString &text) { showTip(this, text); });
    connect(m_shelfController, &ShelfController::signal_historyBookChosen, this,
            [this](const QString &bookId) { m_readingSide->openHistoryBook(bookId); });
    // Reloads the page through the overload with refresh false, while the user's own click passes
    // true.
    connect(m_shelfController, &ShelfController::signal_historyOutdated, this, [this] { on_readed_slot(false); });
    connect(m_shelfController, &ShelfController::signal_waitShown, this,
            [this](const QString &text) { showWait(true, text); });
    connect(m_shelfController, &ShelfController::signal_waitDone, this, &MainWindow::deleteWaitBox);
}

CReadedWidget *MainWindow::historyPage() const
{
    // Null before the controller is created, so callers may ask at any time but must check the
    // result.
    return m_shelfController ? m_shelfController->historyPage() : nullptr;
}

void MainWindow::dropHistoryPage()
{
    m_shelfController->dropHistoryPage();
}

// The form without an argument is the plain request for the page and always refreshes.
void MainWindow::on_readed_slot()
{
    on_readed_slot(true);
}

void MainWindow::on_readed_slot(bool refresh)
{
    // An open reading view is left first, so that the history page replaces the shelf and not a
    // book still being read. When the shelf is already shown, or no view exists, this step is
    // skipped.
    if (!m_book.isOnShelf() && m_readingSide->readWidget())
        m_readingSide->backToShelf();
    m_shelfController->showHistory(m_account->userId(), width(), refresh);
}
