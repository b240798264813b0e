// Links into the platform's web site and book requests handed over from it: the online library, the
// online reading page and the feedback page open in the user's browser; a hand-off command asks to
// download a book the service lends, after a login when nobody is logged in yet.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"
#include "reader/shell/WebLinks.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ReadedWidget.h"

#include <QStackedWidget>

bool MainWindow::openWebPage(const QString &path, bool withBook, const QString &bookId)
{
    return openUrlInBrowser(this, m_account->webPageLink(path, withBook, bookId));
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

void MainWindow::clearPendingCommand()
{
    m_book.values().clear();
    m_handOff->clearPending();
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
        m_handOff->setPending(false, QByteArray());
        widget->show();
        return true;
    }
    return false;
}

void MainWindow::on_paseCommand_slot(QByteArray command)
{
    if (command.isEmpty())
        return;
    FileLog::write("10000", "downonline.");
    const QString decoded = weblinks::decodeHandOffCommand(command);
    if (isVisible())
        bringToFront(*this);
    const auto refuse = [this](const QString &text) {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), text);
    };
    HandOffController::Shell shell;
    shell.online = isOnline();
    shell.readingBoxOpen = m_readingSide->readWidget() && m_readingSide->readWidget()->hasMessageBox();
    shell.operationPending = m_downloadFlow->state().operationPending;
    shell.loggedIn = !token().isEmpty();
    QString refusal;
    switch (HandOffController::admit(shell, refusal))
    {
    case HandOffController::Admission::Refused:
        return refuse(refusal);
    case HandOffController::Admission::LoginFirst:
        emit signal_loginWanted();
        hide();
        m_handOff->setPending(true, command);
        return;
    case HandOffController::Admission::Taken:
        break;
    }
    emit signal_loginDone();
    bringToFront(*this);
    if (hasOpenPrompt())
        return;
    if (m_shelfController->isHistoryShown())
    {
        dropHistoryPage();
        m_titleBar->setHistoryChecked(true);
    }

    m_book.values() = HandOffController::bookOf(decoded);
    if (m_book.values().isEmpty())
    {
        clearPendingCommand();
        return;
    }
    const QString bookId = m_book.values().value("bookid");
    refusal = HandOffController::refusalFor(bookId, m_shelf.findBook("userid", userId(), "bookid", bookId).count() > 0,
                                            m_downloadFlow->state().downloading, m_downloadFlow->state().bookId);
    if (!refusal.isEmpty())
    {
        refuse(refusal);
        clearPendingCommand();
        return;
    }
    m_downloadFlow->state().requested =
        askQuestion(this, QMessageBox::Information, QStringLiteral("下载"), QStringLiteral("是否立即下载？"),
                    QStringLiteral("是"), QStringLiteral("否"));
    if (m_downloadFlow->state().requested)
    {
        m_readingSide->reading().clearBook();
        showDownloadingWait();
    }
    m_downloadFlow->state().fullDownload = false;
    // The request names the handed-over book, not the book that is open or was open before.
    const QMap<QString, QString> openRecord = m_book.record();
    m_book.record().clear();
    m_readingSide->editBook(QStringLiteral("Download"));
    if (m_readingSide->readWidget())
        m_book.record() = openRecord;
    m_downloadFlow->state().operationPending = true;
    m_handOff->clearPending();
}
