/*
 * Opens a web page built from the account's link, and stops downloads while the reader is offline.
 */
#include "reader/shell/OnlineActions.h"

#include "reader/shell/AccountController.h"
#include "reader/shell/ShellDialogs.h"

bool openAccountPage(QWidget *parent, const AccountController &account, const QString &path, bool withBook,
                     const QString &bookId)
{
    return openUrlInBrowser(parent, account.webPageLink(path, withBook, bookId));
}

bool refuseOffline(QWidget *parent, bool online)
{
    // The caller goes on with the download only when this returns false; no box is shown in that
    // case.
    if (online)
        return false;
    showMessageBox(parent, QMessageBox::Warning, QStringLiteral("警告"),
                   QStringLiteral("网络连接已中断，请联网后再下载"));
    return true;
}
