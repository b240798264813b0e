// Links into the platform's web site and book requests handed over from it: the online library opens in
// the user's browser; a hand-off command asks to download a book the service lends, after a login when
// nobody is logged in yet. What the window does for a command is said here.
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"

#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/OnlineActions.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ReadWidget.h"

void MainWindow::on_online_slot()
{
    openAccountPage(this, *m_account, QStringLiteral("Account/opacLoginBySso"), false, QString());
}

void MainWindow::createHandOffFlow()
{
    HandOffFlow::Host host;
    host.online = [this] { return isOnline(); };
    host.readingBoxOpen = [this] {
        return m_readingSide->readWidget() && m_readingSide->readWidget()->hasMessageBox();
    };
    host.onShelf = [this](const QString &bookId) {
        return shelf().findBook("userid", m_account->userId(), "bookid", bookId).count() > 0;
    };
    host.askLogin = [this] {
        emit signal_loginWanted();
        hide();
    };
    host.loginDone = [this] { emit signal_loginDone(); };
    host.leaveHistory = [this] {
        if (!m_shelfController->isHistoryShown())
            return;
        m_shelfScreen->dropHistoryPage();
        m_titleBar->setHistoryChecked(true);
    };
    host.setBookValues = [this](const QMap<QString, QString> &values) {
        m_book.setWantedBookId(values.value("bookid"));
    };
    host.showDownloading = [this] {
        m_readingSide->reading().clearBook();
        showDownloadingWait();
    };
    host.requestDownload = [this] {
        // The request names the handed-over book, not the book that is open or was open before.
        const ShelfBook openRecord = m_book.record();
        m_book.record() = ShelfBook();
        m_readingSide->editBook(QStringLiteral("Download"));
        if (m_readingSide->readWidget())
            m_book.record() = openRecord;
    };
    m_handOffFlow = new HandOffFlow(*this, *m_account, *m_handOff, m_lending->flow().state(), std::move(host), this);
}
