#pragma once

// One run of the reader after start-up: the login dialog and the main window. Neither owns or points at
// the other; what one asks of the other travels through the signals connected here.

#include <QObject>

#include <memory>

class CLoginDialog;
class MainWindow;

class ReaderSession : public QObject
{
    Q_OBJECT

public:
    explicit ReaderSession(QObject *parent = nullptr);
    ~ReaderSession() override;

    CLoginDialog &loginDialog() const { return *m_dialog; }
    MainWindow &mainWindow() const { return *m_window; }

private:
    void connectDialogToWindow();
    void connectWindowToDialog();

    std::unique_ptr<CLoginDialog> m_dialog;
    // Destroyed first: its requests and boxes end before the login dialog does.
    std::unique_ptr<MainWindow> m_window;
};
