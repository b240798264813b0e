// Links into the platform's web site and book requests handed over from it: the online library, the
// online reading page and the feedback page open in the user's browser; a hand-off command asks to
// download a book the service lends, after a login when nobody is logged in yet.
#include "reader/shell/MainWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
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
    m_currentBookValues.clear();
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
    shell.readingBoxOpen = readWidget() && readWidget()->hasMessageBox();
    shell.operationPending = m_lending->flow().state().operationPending;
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
        m_shelfScreen->dropHistoryPage();
        m_titleBar->setHistoryChecked(true);
    }

    m_currentBookValues = HandOffController::bookOf(decoded);
    if (m_currentBookValues.isEmpty())
    {
        clearPendingCommand();
        return;
    }
    const QString bookId = m_currentBookValues.value("bookid");
    refusal = HandOffController::refusalFor(bookId, shelf().findBook("userid", userId(), "bookid", bookId).count() > 0,
                                            m_lending->flow().state().downloading, m_lending->flow().state().bookId);
    if (!refusal.isEmpty())
    {
        refuse(refusal);
        clearPendingCommand();
        return;
    }
    m_lending->flow().state().requested =
        askQuestion(this, QMessageBox::Information, QStringLiteral("下载"), QStringLiteral("是否立即下载？"),
                    QStringLiteral("是"), QStringLiteral("否"));
    if (m_lending->flow().state().requested)
    {
        m_reading->clearBook();
        showDownloadingWait();
    }
    m_lending->flow().state().fullDownload = false;
    // The request names the handed-over book, not the book that is open or was open before.
    const QMap<QString, QString> openRecord = m_currentRecord;
    m_currentRecord.clear();
    editBook(QStringLiteral("Download"));
    if (readWidget())
        m_currentRecord = openRecord;
    m_lending->flow().state().operationPending = true;
    m_handOff->clearPending();
}
