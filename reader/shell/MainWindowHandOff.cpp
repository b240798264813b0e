// Links into the platform's web site and book requests handed over from it: the online library, the
// online reading page and the feedback page open in the user's browser; a hand-off command asks to
// download a book the service lends, after a login when nobody is logged in yet.
#include "reader/shell/MainWindow.h"

#include "reader/data/FileLog.h"
#include "reader/shell/AccountController.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WebLinks.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadedWidget.h"

#include <QStackedWidget>

bool MainWindow::openWebPage(const QString &path, bool withBook, const QString &bookId)
{
    const QString base = weblinks::linkBase(loginInfo().pcWebUrl, ReaderSettings::current().webSiteUrl());
    return openUrlInBrowser(this,
                            weblinks::webLink(base, path, withBook, bookId, m_account->identity().customerId, QString::fromUtf8(token())));
}

void MainWindow::on_online_slot()
{
    openWebPage(QStringLiteral("Account/opacLoginBySso"), false, QString());
}

bool MainWindow::checkOffline()
{
    if (isOnline())
        return false;
    showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                   QStringLiteral("网络连接已中断，请联网后再下载"));
    deleteWaitBox();
    return true;
}

void MainWindow::parseHandOffCommand(const QString &command)
{
    m_currentBookValues = weblinks::parseHandOffCommand(command);
}

void MainWindow::clearPendingCommand()
{
    m_currentBookValues.clear();
    m_pendingCommandBytes.clear();
    m_pendingCommand = false;
}

bool MainWindow::hasOpenPrompt()
{
    for (QObject *child : findChildren<QObject *>())
    {
        const QString className = QString::fromLatin1(child->metaObject()->className());
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || !widget->isVisible() || (className != "ReasonPrompt" && className != "QMessageBox"))
            continue;
        showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("您还有未完成的操作"));
        m_pendingCommand = false;
        widget->show();
        return true;
    }
    return false;
}

void MainWindow::bringToFront(QWidget *widget)
{
    if (!widget)
        return;
    widget->showNormal();
    widget->raise();
    widget->activateWindow();
}

void MainWindow::on_paseCommand_slot(QByteArray command)
{
    if (command.isEmpty())
        return;
    FileLog::write("10000", "downonline.");
    const QString decoded = weblinks::decodeHandOffCommand(command);
    if (isVisible())
        bringToFront(this);
    const auto refuse = [this](const QString &text) {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), text);
    };
    if (!isOnline())
        return refuse(QStringLiteral("网络连接已中断，请联网后再下载"));
    if (m_readWidget && m_readWidget->hasMessageBox())
        return refuse(QStringLiteral("当前有未完成的操作，请稍候"));
    if (m_operationPending)
        return refuse(QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
    if (token().isEmpty())
    {
        emit signal_loginWanted();
        hide();
        setPendingCommand(true, command);
        return;
    }
    emit signal_loginDone();
    bringToFront(this);
    if (hasOpenPrompt())
        return;
    if (m_shelfController->isHistoryShown())
    {
        dropHistoryPage();
        m_titleBar->setHistoryChecked(true);
    }

    parseHandOffCommand(decoded);
    // The command comes from a web page: only a well-formed book id may become a download request.
    if (!weblinks::isAcceptableHandOff(m_currentBookValues))
    {
        FileLog::write("10000", "hand-off command refused: no valid book id");
        clearPendingCommand();
        return;
    }
    const QString bookId = m_currentBookValues.value("bookid");
    if (m_shelf.findBook("userid", userId(), "bookid", bookId).count() > 0)
    {
        refuse(QStringLiteral("书架中已经存在此书"));
        clearPendingCommand();
        return;
    }
    if (m_downloading)
    {
        refuse(bookId == m_downloadBookId ? QStringLiteral("书架中已经存在此书")
                                          : QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
        clearPendingCommand();
        return;
    }
    m_downloadRequested = askQuestion(this, QMessageBox::Information, QStringLiteral("下载"),
                                      QStringLiteral("是否立即下载？"), QStringLiteral("是"), QStringLiteral("否"));
    if (m_downloadRequested)
    {
        m_reading->clearBook();
        showDownloadingWait();
    }
    m_requestForOpenBook = false;
    m_fullDownload = false;
    // The request names the handed-over book, not the book that is open or was open before.
    const QMap<QString, QString> openRecord = m_currentRecord;
    m_currentRecord.clear();
    editBook(QStringLiteral("Download"));
    if (m_readWidget)
        m_currentRecord = openRecord;
    m_operationPending = true;
    m_pendingCommandBytes.clear();
    m_pendingCommand = false;
}
