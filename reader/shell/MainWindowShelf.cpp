// The window's side of the shelf and the loans: making them on the window's shelf page.
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookRequests.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/MainWindowForm.h"
#include "reader/shell/MainWindowRoles.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfRefreshOnReturn.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ReadWidget.h"

#include <QHBoxLayout>

// The order matters: ShelfScreen receives the lending and the shelf controller in its constructor,
// so both are given their parts first, while attachShelf() and build() need the screen to exist.
void MainWindow::createShelf()
{
    MainWindowRoles &roles = *m_roles;
    m_lending->attach({roles, *m_account, *this, *m_requests, *m_readingSide, m_book});
    m_shelfController->setPages(m_stackedWidget);
    m_shelfScreen = new ShelfScreen(*m_shelfController, *m_lending,
                                    {roles, roles, *m_account, *this, *m_requests, *m_readingSide, m_book}, this);
    m_readingSide->attachShelf(*m_shelfScreen);
    m_shelfScreen->build(ui->shelfpage, ui->horizontalLayout, ui->classifylist);
    new ShelfRefreshOnReturn(
        *this,
        [this] {
            // The state is read afresh at each call, not captured once. An open reading view, a
            // search text, or a download that is running, requested or waiting for its operation
            // holds the sync back, and so does an empty token or a guest account, even when the
            // window is visible and online.
            const DownloadFlow::State &downloads = m_lending->flow().state();
            return isVisible() && isOnline() && !m_account->token().isEmpty() && !m_account->isGuest() &&
                   m_book.isOnShelf() && !m_readingSide->readWidget() && !downloads.downloading &&
                   !downloads.requested && !downloads.operationPending && m_shelfController->searchText().isEmpty();
        },
        [this] { m_readingSide->bookRequests().requestShelfSync(); });
}

DefaultShelf &MainWindow::shelf() const
{
    return m_shelfController->shelf();
}
