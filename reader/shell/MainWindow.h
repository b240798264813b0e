#pragma once

// The reader's main window: the frame, the title bar, the page stack and the waits shown over them. The
// session (ReaderSession) makes the controllers (account, downloads, hand-offs, reading, shelf) and hands
// them over; the window joins them to its pages in topic files of its own (MainWindow<Topic>.cpp, and
// MainWindowAnswerRoutes.cpp says which topic reads each service answer).

#include "reader/shell/AccountController.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/ShellControllers.h"
#include "reader/shell/WindowRequests.h"

#include "reader/shell/WindowRoles.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class BookLending;
class CDownWait;
class CTitleBar;
class DefaultShelf;
class HandOffController;
class HandOffFlow;
class MainWindowRoles;
class OfflineSender;
class QStackedWidget;
class QVBoxLayout;
class ReadingController;
class ReadingSide;
class SharedWait;
class ShelfController;
class ShelfScreen;
class WindowChrome;
struct Ui_mainWindowClass;

class MainWindow : public QMainWindow, public WaitsAndBoxes
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // A window that works with the session's controllers.
    explicit MainWindow(const ShellControllers &controllers, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~MainWindow() override;

    // The controllers and parts the window holds.
    WindowChrome &chrome() const { return *m_chrome; }
    AccountController &account() const { return *m_account; }
    OfflineSender &offline() const { return *m_offline; }
    HandOffController &handOff() const { return *m_handOff; }
    HandOffFlow &handOffFlow() const { return *m_handOffFlow; }
    ReadingSide &readingSide() const { return *m_readingSide; }
    ShelfScreen &shelfScreen() const { return *m_shelfScreen; }
    BookLending &lending() const { return *m_lending; }
    WindowRequests &requests() const { return *m_requests; }
    DefaultShelf &shelf() const;

    // Waits, geometry and connection (MainWindow.cpp); online as the account's probe finds.
    void showWait(bool modal, const QString &text) override;
    void hideWait() override;
    void showDownloadingWait() override;
    CDownWait *waitBox() const override;
    bool isWaitShown() const override;
    void closeMessageBoxes(bool all) override;
    bool isReasonPromptOpen() const override;
    bool checkOffline() override;
    bool fillsScreen() const;
    bool isOnline() const;
    void uncheckToolBar();
    CTitleBar *titleBar() const { return m_titleBar; }
    QStackedWidget *stackedWidget() const { return m_stackedWidget; }

    // The book being handled (downloads, opening, reading, loans, hand-off).
    BookInHand &bookInHand() { return m_book; }

signals:
    // The user confirmed closing the reader (the login dialog closes with the main window).
    void signal_close();
    // Asks of the login side: an update check, the end of a login in progress (the window is shown), the
    // service found unreachable, a new login (the window closes), the login page for a hand-off that needs
    // a user, and the login page's end once a hand-off was taken.
    void signal_updateCheck();
    void signal_shown();
    void signal_wentOffline();
    void signal_relogin();
    void signal_loginWanted();
    void signal_loginDone();

public slots:
    void on_networkStatus_slot(QString title, QString text);
    void on_shelf_slot();
    void on_searching_slot(bool busy);
    void on_online_slot();
    void on_login_slot(QString text);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_closeAbout_slot();

private:
    // Frame and waits (MainWindow.cpp).
    void connectTitleBar();
    // Answers, account and hand-off (MainWindowAnswerRoutes.cpp, MainWindowAccount.cpp, MainWindowHandOff.cpp).
    void routeAnswers();   // which topic reads which answer; what is forgotten when one stops in the frame
    void connectAccount(); // the title bar and the shelf follow the account
    void createHandOffFlow();
    // Shelf and loans (MainWindowShelf.cpp).
    void createShelf();
    // The open book (MainWindowReading.cpp), on the session's reading controller or its own.
    void createReadingSide(ReadingController *given);

    std::unique_ptr<Ui_mainWindowClass> ui;
    AccountController *m_account = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    CTitleBar *m_titleBar = nullptr;
    SharedWait *m_wait = nullptr;
    WindowChrome *m_chrome = nullptr;
    HandOffController *m_handOff = nullptr;
    HandOffFlow *m_handOffFlow = nullptr;
    WindowRequests *m_requests = nullptr;
    OfflineSender *m_offline = nullptr;
    // The window's frame and its own steps as the shelf, the loans and the reading side ask for them
    // (MainWindowRoles.cpp).
    std::unique_ptr<MainWindowRoles> m_roles;

    // The shelf, its history and its loans, on the session's shelf and download controllers or the window's
    // own, and the book in hand they share with the reading side. The shelf screen, a child of the window,
    // outlives the reading side that holds it.
    ShelfController *m_shelfController = nullptr;
    BookInHand m_book;
    std::unique_ptr<BookLending> m_lending;
    ShelfScreen *m_shelfScreen = nullptr;
    std::unique_ptr<ReadingSide> m_readingSide;
};
