#pragma once

// One run of the reader after start-up: the login dialog, the main window with the controllers it works
// with (the account, the downloads, the hand-offs, the reading records and marks, the shelf), the offline
// queue and the hand-off listener. None owns or points at another; what one asks of another travels
// through the signals connected here.

#include <QObject>

#include <memory>

class AccountController;
class CDownOnline;
class DownloadsController;
class HandOffController;
class CLoginDialog;
class MainWindow;
class OfflineQueueController;
class ReadingController;
class ShelfController;

class ReaderSession : public QObject
{
    Q_OBJECT

public:
    explicit ReaderSession(QObject *parent = nullptr);
    ~ReaderSession() override;

    CLoginDialog &loginDialog() const { return *m_dialog; }
    MainWindow &mainWindow() const { return *m_window; }
    OfflineQueueController &offlineQueue() const { return *m_offlineQueue; }
    AccountController &account() const { return *m_account; }
    HandOffController &handOff() const { return *m_handOff; }
    ReadingController &reading() const { return *m_reading; }
    ShelfController &shelf() const { return *m_shelf; }

    // The offline queue's signals to and from a main window (also for a window without a session).
    static void connectOfflineQueue(MainWindow &window, OfflineQueueController &queue);

private:
    void connectDialogToWindow();
    void connectWindowToDialog();

    std::unique_ptr<OfflineQueueController> m_offlineQueue;
    // The window's controllers; they outlive it.
    std::unique_ptr<AccountController> m_account;
    std::unique_ptr<DownloadsController> m_downloads;
    std::unique_ptr<HandOffController> m_handOff;
    std::unique_ptr<ReadingController> m_reading;
    std::unique_ptr<ShelfController> m_shelf;
    std::unique_ptr<CLoginDialog> m_dialog;
    // Destroyed first: its requests and boxes end before the login dialog does.
    std::unique_ptr<MainWindow> m_window;
    // Stopped before the window goes: no hand-off arrives at a window being destroyed.
    std::unique_ptr<CDownOnline> m_handoffListener;
};
