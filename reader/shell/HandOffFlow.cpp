/*
 * Takes a command through admission, a check for open prompts, the reading of its book and the
 * user's answer, and ends in a download request. Each stage may end the run early, and they differ
 * in what stays behind in the HandOffController. The download state is shared by reference: its
 * flags decide here whether a book is admitted, and the accepted request writes them.
 */
#include "reader/shell/HandOffFlow.h"

#include "reader/data/FileLog.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/WebLinks.h"

#include <QWidget>

HandOffFlow::HandOffFlow(QWidget &window, const AccountController &account, HandOffController &pending,
                         DownloadFlow::State &download, Host host, QObject *parent)
    : QObject(parent), m_window(window), m_account(account), m_pending(pending), m_download(download),
      m_host(std::move(host))
{
}

void HandOffFlow::takeCommand(const QByteArray &command)
{
    if (command.isEmpty())
        return;
    FileLog::write("10000", "downonline.");
    const QString decoded = weblinks::decodeHandOffCommand(command);
    if (m_window.isVisible())
        bringToFront(m_window);
    const auto refuse = [this](const QString &text) {
        showMessageBox(&m_window, QMessageBox::Information, QStringLiteral("提示"), text);
    };
    HandOffController::Shell shell;
    shell.online = m_host.online();
    shell.readingBoxOpen = m_host.readingBoxOpen();
    shell.operationPending = m_download.operationPending;
    shell.loggedIn = !m_account.token().isEmpty();
    QString refusal;
    switch (HandOffController::admit(shell, refusal))
    {
    // A refusal here leaves a command that already waits for a login untouched.
    case HandOffController::Admission::Refused:
        return refuse(refusal);
    case HandOffController::Admission::LoginFirst:
        m_host.askLogin();
        // The raw bytes are kept, not the decoded text, because takeCommand() decodes its argument
        // itself when the command is handed in again after the login.
        m_pending.setPending(true, command);
        return;
    case HandOffController::Admission::Taken:
        break;
    }
    m_host.loginDone();
    bringToFront(m_window);
    if (hasOpenPrompt())
        return;
    m_host.leaveHistory();

    const QMap<QString, QString> values = HandOffController::bookOf(decoded);
    // Set before the check, so a command without a valid book also replaces the values of the one
    // before.
    m_host.setBookValues(values);
    if (values.isEmpty())
    {
        dropCommand();
        return;
    }
    const QString bookId = values.value("bookid");
    refusal = HandOffController::refusalFor(bookId, m_host.onShelf(bookId), m_download.downloading, m_download.bookId);
    if (!refusal.isEmpty())
    {
        refuse(refusal);
        dropCommand();
        return;
    }
    m_download.requested = askQuestion(&m_window, QMessageBox::Information, QStringLiteral("下载"),
                                       QStringLiteral("是否立即下载？"), QStringLiteral("是"), QStringLiteral("否"));
    // Either answer asks for the book's address; "否" only spares the wait box and the download.
    if (m_download.requested)
        m_host.showDownloading();
    m_download.fullDownload = false;
    m_host.requestDownload();
    // From here admit() refuses further commands until this flag is lowered again.
    m_download.operationPending = true;
    m_pending.clearPending();
}

bool HandOffFlow::hasOpenPrompt()
{
    // The search covers all descendants, not only direct children. The class is compared by its
    // exact meta-object name, so a subclass with its own Q_OBJECT does not count, and hidden
    // prompts are passed over.
    for (QObject *child : m_window.findChildren<QObject *>())
    {
        const QString className = QString::fromLatin1(child->metaObject()->className());
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || !widget->isVisible() || (className != "ReasonPrompt" && className != "QMessageBox"))
            continue;
        showMessageBox(&m_window, QMessageBox::Warning, QStringLiteral("警告"), QStringLiteral("您还有未完成的操作"));
        // Only the flag goes down: setPending() ignores the empty command, so bytes kept earlier
        // stay, unlike after clearPending().
        m_pending.setPending(false, QByteArray());
        widget->show();
        return true;
    }
    return false;
}

void HandOffFlow::dropCommand()
{
    m_host.setBookValues({});
    m_pending.clearPending();
}
