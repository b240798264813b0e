// The main window's side of the offers around a book (OffersController): making it, passing on the
// requests and book operations it asks for, and the answers that come back to it.
#include "reader/shell/MainWindow.h"

#include "reader/shell/AccountController.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/view/ToolBar.h"

// Connects m_offers to the window. m_offers and m_readingSide must exist before this runs, and it
// must run once per controller: connections to lambdas cannot be made unique, so a second run
// would send each request twice.
void MainWindow::createOffers()
{
    // The host is a set of callables, not values: each reads the account or book when it is
    // called, so a later login or another open book is seen.
    m_offers->setHost({[this] { return m_account->userId(); }, [this] { return QString::fromUtf8(m_account->token()); },
                       [this] { return m_account->loginInfo().institutionId; }, [this] { return m_book.bookId(); },
                       [this] { return m_readingSide->reading().bookPath(); }, [this] { return isOnline(); },
                       [this]() -> std::optional<QString> {
                           // No value at all for the account kind that readingAccount() reports as
                           // guest; other accounts give their telephone, even an empty one.
                           if (m_account->loginInfo().userType == 3 && m_account->loginInfo().type == 3)
                               return std::nullopt;
                           return m_account->identity().telephone;
                       }});
    OffersController *offers = m_offers.get();
    connect(offers, &OffersController::signal_send, this, [this](const ServiceRequest &request, const QByteArray &body) {
        m_requests->sendRouted(request, body);
    });
    connect(offers, &OffersController::signal_bookOperation, m_readingSide.get(), &ReadingSide::editBook);
    connect(offers, &OffersController::signal_waitDone, this, &MainWindow::deleteWaitBox);
    connect(offers, &OffersController::signal_downloadingWait, this, &MainWindow::showDownloadingWait);
    connect(offers, &OffersController::signal_offerBoxClosed, this, [this] {
        if (m_readingSide->toolBar() && m_readingSide->toolBar()->isVisible())
            m_book.setOnShelf(false);
    });
    connect(offers, &OffersController::signal_borrowedOnline, this, [this] {
        // The edit condition is set before the download starts, and the shelf is shown last.
        m_book.setEditCondition(1);
        startOperationDownload();
        m_readingSide->backToShelf();
    });
}
