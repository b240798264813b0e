#include "reader/shell/MainWindow.h"

#include "reader/data/FileLog.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/BookSync.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ShelfList.h"

#include <QApplication>
#include <QMetaMethod>
#include <QRegularExpression>

void MainWindow::createAccountController()
{
    if (!m_account)
        m_account = new AccountController(this);
    connect(m_account, &AccountController::signal_account, this,
            &MainWindow::signal_account);
}

const QByteArray &MainWindow::token() const
{
    return m_account->token();
}

const QString &MainWindow::userId() const
{
    return m_account->identity().userId;
}

const QString &MainWindow::userName() const
{
    return m_account->identity().userName;
}

const LoginInfo &MainWindow::loginInfo() const
{
    return m_account->loginInfo();
}

bool MainWindow::isNotBorrowMode() const
{
    return m_account->loginInfo().mode != "borrow";
}

QString MainWindow::serviceBase() const
{
    return m_account->serviceBase();
}

void MainWindow::setLoginInfo(const QVariantMap &value)
{
    m_account->setLoginInfo(value);
    if (m_account->isGuest())
        m_titleBar->setHistoryVisible(false);
}

void MainWindow::switchAccount(const QByteArray &token, bool reload)
{
    m_account->switchAccount(token);
    m_titleBar->setUser(userName());
    if (reload)
    {
        m_titleBar->setHistoryVisible(false);
        m_shelfScreen->reload(QStringLiteral("全部分类"));
    }
    if (!token.isEmpty() && isOnline() && isVisible() && !loginInfo().mode.isEmpty())
    {
        m_titleBar->setHistoryVisible(!isGuest());
        m_shelfScreen->startSync();
    }
}

void MainWindow::on_networkStatus_slot(QString title, QString text)
{
    if (!isVisible())
        return;
    deleteWaitBox();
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
    m_lending->flow().state().operationPending = false;
    m_lending->flow().state().fullDownload = false;
    m_lending->flow().state().requested = false;
    m_bookSync->dropPending();
}

void MainWindow::on_login_slot(QString)
{
    if (!isOnline())
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("需要联网才可以继续访问。"));
        return;
    }
    if (readWidget() && !m_onShelf)
        m_opener->leaveReading(true);
    m_lending->operations().serviceBooks().clear();
    if (m_shelfScreen->list())
        m_shelfScreen->list()->clearSearch();
    m_shelfScreen->dropHistoryPage();
    m_bookSync->forgetAll();
    m_titleBar->setHistoryChecked(true);
    m_handOff->clearPending();
    m_lending->flow().state().downloading = false;
    m_lending->flow().state().bookId.clear();
    m_account->logOut();
    m_lending->flow().state().operationPending = false;
    // A window without a login side stays as it is.
    if (!isSignalConnected(QMetaMethod::fromSignal(&MainWindow::signal_relogin)))
        return;
    emit signal_relogin();
    close();
}
