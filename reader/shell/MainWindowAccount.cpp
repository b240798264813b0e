/*
 * Keeps the window in step with the account: the title bar and shelf follow its signals, a
 * reported network failure ends the current wait and operation, and a login click takes the
 * session down and asks for a new one. The constructor calls connectAccount before it makes the
 * title bar and the shelf screen, so the account must not signal until those exist.
 */
#include "reader/shell/MainWindow.h"

#include "reader/data/DefaultShelf.h"
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ShelfList.h"

#include <QApplication>
#include <QMetaMethod>
#include <QRegularExpression>

void MainWindow::connectAccount()
{
    // An account handed over by the session is used as it is; otherwise the window makes one and
    // owns it as its child.
    if (!m_account)
        m_account = new AccountController(this);
    // The title bar shows the account; a switch by the login side may show the user's books afresh and,
    // with a session online, syncs the shelf.
    connect(m_account, &AccountController::signal_account, this,
            [this](const QByteArray &, const QString &userId, bool guest) {
                // Each user sees and changes only the categories of their own.
                shelf().setClassifyUser(userId);
                // This handler only hides the history; the switch handler below shows it again for
                // a user who is not a guest.
                if (guest)
                    m_titleBar->setHistoryVisible(false);
            });
    connect(m_account, &AccountController::signal_switched, this, [this](bool reload) {
        m_titleBar->setUser(m_account->userName());
        if (reload)
        {
            m_titleBar->setHistoryVisible(false);
            m_shelfScreen->reload(QStringLiteral("全部分类"));
        }
        // A sync needs a token, a connection, a visible window and a known borrow mode. With
        // reload set and an empty token, for example, the shelf is shown afresh but not synced,
        // and the history stays hidden.
        if (!m_account->token().isEmpty() && isOnline() && isVisible() && !m_account->loginInfo().mode.isEmpty())
        {
            m_titleBar->setHistoryVisible(!m_account->isGuest());
            m_shelfScreen->startSync();
        }
        else if (!reload && !isOnline() && isVisible())
        {
            // Entered without the service: the shelf as the file holds it, at once.
            m_shelfScreen->reload(QStringLiteral("全部分类"));
        }
    });
}

void MainWindow::on_networkStatus_slot(QString title, QString text)
{
    // A hidden window returns before the resets at the end as well, so its operation flags stay as
    // they were.
    if (!isVisible())
        return;
    hideWait();
    FileLog::write("10014", QString("%1:\n%2").arg(title, text).toUtf8());
    if (title == QStringLiteral("网络错误"))
    {
        static const QRegularExpression socketOrHost(QStringLiteral("[套接字|主机]"));
        if (isOnline() && !text.contains(socketOrHost))
            showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                           QStringLiteral("连接超时，请检查您的网络或者本机防火墙设置"));
        else
            emit signal_wentOffline();
    }
    else if (title == QString::fromUtf8(PlatformClient::kRejectedTitle))
    {
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("错误"), text);
    }
    // These resets run for every title, even one that is only logged, so that a failed operation
    // does not stay marked as pending.
    m_lending->flow().state().operationPending = false;
    m_lending->flow().state().fullDownload = false;
    m_lending->flow().state().requested = false;
    m_readingSide->bookSync().dropPending();
}

void MainWindow::on_login_slot(QString)
{
    // The check comes before anything is dropped: a click while offline leaves the open book and
    // the session untouched.
    if (!isOnline())
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("需要联网才可以继续访问。"));
        return;
    }
    // The book is left while the account is still logged in; logOut() comes further down.
    if (m_readingSide->readWidget() && !m_book.isOnShelf())
        m_readingSide->opener().leaveReading(true);
    m_lending->operations().serviceBooks().clear();
    if (m_shelfScreen->list())
        m_shelfScreen->list()->clearSearch();
    m_shelfScreen->dropHistoryPage();
    m_readingSide->bookSync().forgetAll();
    m_titleBar->setHistoryChecked(true);
    // A hand-off still waiting is dropped here, so it does not carry over into the next login.
    m_handOff->clearPending();
    m_lending->flow().state().downloading = false;
    m_lending->flow().state().bookId.clear();
    m_account->logOut();
    m_lending->flow().state().operationPending = false;
    // A window without a login side stays as it is.
    if (!isSignalConnected(QMetaMethod::fromSignal(&MainWindow::signal_relogin)))
        return;
    // Slots connected directly run before close(), while the window is still open. By now the
    // account is logged out, whether or not a login side is listening.
    emit signal_relogin();
    close();
}
