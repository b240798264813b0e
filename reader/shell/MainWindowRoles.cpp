/*
 * Gives the reading side its access to the main window by passing each call on to the window or
 * one of its parts. The window is asked anew at every call, so no state is copied apart from the
 * callback that closes the about box. The reading view's signals are connected here too, which
 * needs the reading side to exist already. A command handed over from outside is either run or
 * dropped through the hand-off parts.
 */
#include "reader/shell/MainWindowRoles.h"

#include "reader/shell/AccountController.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OnlineActions.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/ReadWidget.h"

#include <QLayout>

// Keeps a plain reference, so the window must outlive this object.
MainWindowRoles::MainWindowRoles(MainWindow &window, std::function<void()> closeAbout)
    : m_window(window), m_closeAbout(std::move(closeAbout))
{
}

QWidget *MainWindowRoles::window()
{
    return &m_window;
}

QStackedWidget *MainWindowRoles::pages()
{
    return m_window.stackedWidget();
}

CTitleBar *MainWindowRoles::titleBar()
{
    return m_window.titleBar();
}

bool MainWindowRoles::fillsScreen() const
{
    return m_window.fillsScreen();
}

void MainWindowRoles::relayout()
{
    // Arranges the central widget at once instead of waiting for the event loop; without a layout
    // there is nothing to do.
    if (QWidget *central = m_window.centralWidget(); central && central->layout())
        central->layout()->activate();
}

void MainWindowRoles::hideHelpMenu()
{
    m_window.chrome().hideHelpMenu();
}

// Tied to the reading side: nothing reaches the window once the side is gone.
void MainWindowRoles::connectReadingView(ReadWidget *view)
{
    // Captured as a plain pointer, so the lambdas do not depend on this object.
    MainWindow *window = &m_window;
    ReadingSide *reading = &m_window.readingSide();
    QObject::connect(view, &ReadWidget::signal_deleteMark, reading, &ReadingSide::deleteMark);
    QObject::connect(view, &ReadWidget::signal_searching, reading,
                     [window](bool busy) { window->on_searching_slot(busy); });
    QObject::connect(view, &ReadWidget::signal_closeAbout, reading, m_closeAbout);
    QObject::connect(view, &ReadWidget::signal_uncheckToolBar, reading, [window] { window->uncheckToolBar(); });
    // The question about the last position replaces whatever boxes were still open.
    QObject::connect(view, &ReadWidget::signal_closeMessageBoxes, reading,
                     [window] { window->closeMessageBoxes(false); });
}

bool MainWindowRoles::openWebPage(const QString &path, bool withBook, const QString &bookId)
{
    return openAccountPage(&m_window, m_window.account(), path, withBook, bookId);
}

// Runs the command only if one is pending and it is not empty. Nothing is cleared here;
// dropPendingCommand() does that.
void MainWindowRoles::runPendingCommand()
{
    const HandOffController &handOff = m_window.handOff();
    if (handOff.isPending() && !handOff.pendingCommand().isEmpty())
        m_window.handOffFlow().takeCommand(handOff.pendingCommand());
}

void MainWindowRoles::dropPendingCommand()
{
    m_window.handOff().clearPending();
}
