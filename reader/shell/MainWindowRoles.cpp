#include "reader/shell/MainWindowRoles.h"

#include "reader/net/PlatformClient.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/BookOpener.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/HandOffController.h"
#include "reader/shell/HandOffFlow.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/OfflineSender.h"
#include "reader/shell/OnlineActions.h"
#include "reader/shell/ReadingAccount.h"
#include "reader/shell/ReadingSide.h"
#include "reader/shell/ShelfController.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/ReadWidget.h"
#include "reader/view/ShelfEntry.h"

#include <QLayout>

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

QString MainWindowRoles::userId() const
{
    return m_window.account().userId();
}

QByteArray MainWindowRoles::token() const
{
    return m_window.account().token();
}

bool MainWindowRoles::isGuest() const
{
    return m_window.account().isGuest();
}

bool MainWindowRoles::isOnline() const
{
    return m_window.isOnline();
}

bool MainWindowRoles::isBorrowMode() const
{
    return m_window.account().isBorrowMode();
}

QString MainWindowRoles::institutionId() const
{
    return m_window.account().loginInfo().institutionId;
}

std::optional<QString> MainWindowRoles::phone() const
{
    if (m_window.account().isGuest())
        return std::nullopt;
    return m_window.account().identity().telephone;
}

QString MainWindowRoles::apiBase() const
{
    return m_window.account().serviceBase() + "/api";
}

QString MainWindowRoles::bookFolder(const QString &bookId) const
{
    return m_window.readingSide().bookFolder(bookId);
}

ReadingController::Account MainWindowRoles::account() const
{
    return readingAccountOf(m_window.account(), m_window.isOnline());
}

BookRequests &MainWindowRoles::bookRequests()
{
    return m_window.readingSide().requests();
}

BookSync &MainWindowRoles::bookSync()
{
    return m_window.readingSide().sync();
}

ServiceSender MainWindowRoles::serviceSender()
{
    return m_window.requests().sender();
}

void MainWindowRoles::send(const ServiceRequest &request, const QByteArray &body)
{
    m_window.requests().send(request, body);
}

void MainWindowRoles::sendRouted(const ServiceRequest &request, const QByteArray &body)
{
    m_window.requests().sendRouted(request, body);
}

void MainWindowRoles::queueOffline(const QString &kind, const QVariant &value)
{
    m_window.offline().queue(kind, value);
}

void MainWindowRoles::sendReadingRight(const QByteArray &body)
{
    m_window.requests().sendRouted(ServiceRequests::NonBorrow, body);
}

void MainWindowRoles::finishRequests()
{
    m_window.requests().client().finishQuietly();
}

DefaultShelf &MainWindowRoles::shelf()
{
    return m_window.shelf();
}

ShelfList *MainWindowRoles::shelfList()
{
    return m_window.shelfScreen().list();
}

ShelfPage *MainWindowRoles::shelfPage()
{
    return m_window.shelfScreen().page();
}

ShelfController *MainWindowRoles::shelfController()
{
    return &m_window.shelfScreen().controller();
}

void MainWindowRoles::reloadShelf(const QString &category)
{
    m_window.shelfScreen().reload(category);
}

void MainWindowRoles::deleteBook(const QString &path, const QString &bookId, bool deleteFiles)
{
    m_window.shelfScreen().deleteBook(path, bookId, deleteFiles);
}
