#pragma once

// The roles only the main window can play for its parts: its frame (WindowFrame) and its own steps
// (WindowSteps). The others are played where their work is done: the waits and boxes by the window,
// the account by the account controller, the service by the window's requests, the shelf by the shelf
// screen, and the reading side and the loans play their own.

#include "reader/shell/WindowRoles.h"

#include <functional>

class MainWindow;

class MainWindowRoles : public WindowFrame, public WindowSteps
{
public:
    // closeAbout closes the window's help page.
    MainWindowRoles(MainWindow &window, std::function<void()> closeAbout);

    QWidget *window() override;
    QStackedWidget *pages() override;
    CTitleBar *titleBar() override;
    bool fillsScreen() const override;
    void relayout() override;

    void hideHelpMenu() override;
    void connectReadingView(ReadWidget *view) override;
    bool openWebPage(const QString &path, bool withBook, const QString &bookId) override;
    void runPendingCommand() override;
    void dropPendingCommand() override;

private:
    MainWindow &m_window;
    std::function<void()> m_closeAbout;
};
