#pragma once

// A book handed over from the web site, from the command to the download request: the command is taken or
// refused as the reader stands, waits for a login when nobody is logged in, and once the user agrees
// becomes the book's download request. The window says how it stands and does the steps that change its
// pages; the session's hand-off controller keeps the command that waits for a login.

#include "reader/shell/DownloadFlow.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class AccountController;
class HandOffController;
class QWidget;

class HandOffFlow : public QObject
{
    Q_OBJECT

public:
    struct Host
    {
        std::function<bool()> online;
        std::function<bool()> readingBoxOpen;               // the open book shows a box of its own
        std::function<bool(const QString &bookId)> onShelf; // on the user's shelf
        std::function<void()> askLogin;                     // the login page is shown, the window hides
        std::function<void()> loginDone;
        std::function<void()> leaveHistory; // the reading-history page, when shown, is left
        // The values of the book being handled (empty: none).
        std::function<void(const QMap<QString, QString> &values)> setBookValues;
        std::function<void()> showDownloading; // the user waits for the download
        std::function<void()> requestDownload; // the download request for the book handled
    };

    // Boxes and questions are shown over the window, which comes to the front for a command.
    HandOffFlow(QWidget &window, const AccountController &account, HandOffController &pending,
                DownloadFlow::State &download, Host host, QObject *parent = nullptr);

public slots:
    // A command from the hand-off listener (or the one that waited for the login); empty ones are ignored.
    void takeCommand(const QByteArray &command);

private:
    // A box or a reason prompt of the window still open: the user is told and sees it again.
    bool hasOpenPrompt();
    void dropCommand();

    QWidget &m_window;
    const AccountController &m_account;
    HandOffController &m_pending;
    DownloadFlow::State &m_download;
    Host m_host;
};
