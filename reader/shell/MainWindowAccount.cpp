#include "reader/shell/MainWindow.h"

#include <QMetaMethod>

#include "reader/data/Json.h"
#include "reader/data/FileLog.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ShelfList.h"

#include <QApplication>
#include <QRegularExpression>

void MainWindow::setLoginInfo(const QVariantMap &value)
{
    m_loginInfo.mode = value.value("mode").toString();
    m_loginInfo.oldInterfaceUrl = value.value("oldinterfaceurl").toString();
    m_loginInfo.type = value.value("type").toInt();
    m_loginInfo.userType = value.value("usertype").toInt();
    if (m_loginInfo.userType == 3 && m_loginInfo.type == 3)
        m_titleBar->setHistoryVisible(false);
    if (!m_loginInfo.oldInterfaceUrl.isEmpty())
    {
        m_serviceBase = m_loginInfo.oldInterfaceUrl;
        if (m_serviceBase.endsWith('/'))
            m_serviceBase.chop(1);
    }
    else
    {
        m_serviceBase = ReaderSettings::current().webSiteUrl() + "/ebookapisso";
    }
    m_loginInfo.institutionId = value.value("pinstruid").toString();
    m_loginInfo.pdaEnabled = value.value("pdaEnable").toBool();
    m_loginInfo.pcWebUrl = value.value("pcweburl").toString();
    const QVariantMap coin = value.value("coin").toMap();
    m_loginInfo.coinEnabled = coin.value("coinEnable").toBool();
    m_loginInfo.coinSum = coin.value("sum").toLongLong();
    m_loginInfo.coinsUsed = coin.value("used").toLongLong();
    announceAccount();
}

void MainWindow::announceAccount()
{
    emit signal_account(m_token, m_userId, m_loginInfo.userType == 3 && m_loginInfo.type == 3);
}

void MainWindow::switchAccount(const QByteArray &token, bool reload)
{
    m_token = token;
    if (token.isEmpty())
    {
        m_titleBar->setUser(QString());
        m_customerId.clear();
        m_userName.clear();
        m_userId.clear();
        announceAccount();
        if (reload)
        {
            m_titleBar->setHistoryVisible(false);
            on_reloadShelf_slot(QStringLiteral("全部分类"));
        }
        return;
    }
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() == 3)
    {
        const QVariantMap identity = parseJsonBytes(decodeBase64Url(parts.at(1))).toMap();
        m_customerId = identity.value("cusid").toString();
        m_userName = identity.value("nm").toString();
        if (m_userName.isEmpty())
            m_userName = identity.value("uid").toString();
        m_titleBar->setUser(m_userName);
        m_userId = identity.value("uruid").toString();
        m_telephone = identity.value("tel").toString();
    }
    announceAccount();
    if (reload)
    {
        m_titleBar->setHistoryVisible(false);
        on_reloadShelf_slot(QStringLiteral("全部分类"));
    }
    if (isOnline() && isVisible() && !m_loginInfo.mode.isEmpty())
    {
        m_titleBar->setHistoryVisible(!isGuest());
        startShelfSync();
    }
}

void MainWindow::setPendingCommand(bool pending, const QByteArray &command)
{
    m_pendingCommand = pending;
    if (!command.isEmpty())
        m_pendingCommandBytes = command;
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
    m_operationPending = false;
    m_fullDownload = false;
    m_downloadRequested = false;
    m_syncBookId.clear();
}

void MainWindow::on_login_slot(QString)
{
    if (!isOnline())
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("需要联网才可以继续访问。"));
        return;
    }
    if (m_readWidget && !m_onShelf)
        leaveReading(true);
    m_serviceBooks.clear();
    if (m_shelfList)
        m_shelfList->clearSearch();
    dropHistoryPage();
    m_syncedBooks.clear();
    m_titleBar->setHistoryChecked(true);
    m_pendingCommand = false;
    m_pendingCommandBytes.clear();
    m_downloading = false;
    m_downloadBookId.clear();
    m_token.clear();
    m_loginInfo.mode.clear();
    m_loginInfo.oldInterfaceUrl.clear();
    m_loginInfo.institutionId.clear();
    m_loginInfo.pcWebUrl.clear();
    m_loginInfo.userType = -1;
    m_loginInfo.type = -1;
    announceAccount();
    m_operationPending = false;
    // A window without a login side stays as it is.
    if (!isSignalConnected(QMetaMethod::fromSignal(&MainWindow::signal_relogin)))
        return;
    emit signal_relogin();
    close();
}
