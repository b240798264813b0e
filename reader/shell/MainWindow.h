#pragma once

// The reader's main window: one class whose topics each have a source file of their own
// (MainWindow<Topic>.cpp; MainWindowAnswerRoutes.cpp says which topic reads each service answer). The
// session (ReaderSession) owns the login dialog, the offline queue and the hand-off listener and hands the
// window its account, download and hand-off controllers; the others reach the window through its signals.

#include "reader/data/DefaultShelf.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/BookInHand.h"
#include "reader/shell/ServiceAnswer.h"
#include "reader/shell/ShellControllers.h"
#include "reader/shell/WindowRequests.h"

#include <QByteArray>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class BookOperationsController;
class CDownWait;
class CReadedWidget;
class CTitleBar;
class ClassifyList;
class DownloadFlow;
class DownloadsController;
class HandOffController;
class HandOffFlow;
class OffersController;
class OfflineSender;
class QStackedWidget;
class QVBoxLayout;
class ReadingController;
class ReadingSide;
class SharedWait;
class ShelfController;
class ShelfList;
class ShelfPage;
class WindowChrome;
struct ShelfEntry;
struct Ui_mainWindowClass;

class MainWindow : public QMainWindow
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
    DownloadsController &downloads() const;
    DownloadFlow &downloadFlow() const { return *m_downloadFlow; }
    OffersController &offers() const { return *m_offers; }
    ReadingSide &readingSide() const { return *m_readingSide; }
    ShelfController *shelfController() const { return m_shelfController; }
    WindowRequests &requests() const { return *m_requests; }
    DefaultShelf &shelf() { return m_shelf; }

    // Waits, geometry and connection (MainWindow.cpp); online as the login side's probe last found.
    void setOnlineProbe(std::function<bool()> probe) { m_onlineProbe = std::move(probe); }
    void showWait(bool modal, const QString &text);
    bool fillsScreen() const;
    bool isOnline() const;
    void uncheckToolBar();
    CDownWait *waitBox() const;
    void closeMessageBoxes(bool all);
    CTitleBar *titleBar() const { return m_titleBar; }
    QStackedWidget *stackedWidget() const { return m_stackedWidget; }


    // The book being handled (downloads, opening, reading, loans, hand-off).
    BookInHand &bookInHand() { return m_book; }

    // Bookshelf and reading history (MainWindowShelf.cpp, MainWindowHistory.cpp).
    ShelfList *shelfList() const { return m_shelfList; }
    ShelfPage *shelfPage() const { return m_shelfPage; }
    ClassifyList *classifyList() const { return m_classifyList; }
    CReadedWidget *historyPage() const;

    // Book information and loans (MainWindowBookInfo.cpp, MainWindowBorrow.cpp).
    void returnBooks(const QStringList &paths);

    // Downloads (MainWindowDownloads.cpp), steps of the download flow.
    void startDownload();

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
    void on_readed_slot();
    void on_online_slot();
    void on_login_slot(QString text);
    void on_reloadShelf_slot(QString category);
    void on_bookDelete_slot(QString path, QString bookId, bool deleteFiles);
    void on_bookDelete_slot(QStringList paths, QStringList ids, bool deleteFiles);
    void on_search_slot(QString text);
    void on_importFile_slot();
    void on_readed_slot(bool refresh);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_switch_slot(bool coverView);
    void on_closeAbout_slot();
    void on_closeHistory_slot();
    void on_finishDownload_slot();
    void on_bookClicked_slot(const ShelfEntry &cover, bool fromButton);

private:
    // Frame, waits and requests (MainWindow.cpp, MainWindowRequests.cpp).
    void connectTitleBar();
    void deleteWaitBox();
    void hideWaitUnlessDownloading();
    void showDownloadingWait();
    // Which topic reads which answer, and what the window forgets when one stops in the common frame
    // (MainWindowAnswerRoutes.cpp).
    void routeAnswers();
    // Account and hand-off (MainWindowAccount.cpp, MainWindowHandOff.cpp).
    void connectAccount(); // the title bar and the shelf follow the account
    void createHandOffFlow();
    // Shelf and history (MainWindowShelf.cpp, MainWindowHistory.cpp).
    void createShelfPage();
    void createCategoryPanel();
    void createShelfController();
    void startShelfSync();
    void refreshShelfInfo(bool currentOnly);
    void reloadShelf(QString category, bool reread);
    void dropHistoryPage();
    // Book information and loans (MainWindowBookInfo.cpp, MainWindowBorrow.cpp).
    void releaseBooks(const QStringList &paths);
    // Downloads, book operations and offers (MainWindowDownloads.cpp, MainWindowBorrow.cpp, MainWindowOffers.cpp).
    void createDownloadsController();
    void createBookOperations();
    void connectBookOperationAnswers();
    void createOffers();
    void requestDownload(const QString &bookId);
    void connectTileProgress(const QString &bookId);
    void startOperationDownload();
    void startListedDownload();
    void stopDownloader();
    void toggleDownload(const ShelfEntry &cover);
    void continueDownload(bool whole);
    // The open book (MainWindowReadingHost.cpp), on the session's reading controller or its own.
    void createReadingSide(ReadingController *given);

    std::unique_ptr<Ui_mainWindowClass> ui;
    AccountController *m_account = nullptr;
    std::function<bool()> m_onlineProbe;
    QStackedWidget *m_stackedWidget = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    CTitleBar *m_titleBar = nullptr;
    DefaultShelf m_shelf;
    bool m_coverView = true;
    SharedWait *m_wait = nullptr;
    WindowChrome *m_chrome = nullptr;
    HandOffController *m_handOff = nullptr;
    HandOffFlow *m_handOffFlow = nullptr;
    WindowRequests *m_requests = nullptr;
    OfflineSender *m_offline = nullptr;

    // State shared by the topic files.
    BookInHand m_book{m_shelf, [this] { return m_account->identity().userId; }};

    // Bookshelf, reading history and book information.
    ShelfList *m_shelfList = nullptr;
    ClassifyList *m_classifyList = nullptr;
    ShelfPage *m_shelfPage = nullptr;
    ShelfController *m_shelfController = nullptr;

    // The session's download controller, or the window's own, and the controllers made on it.
    DownloadsController *m_downloads = nullptr;
    std::unique_ptr<DownloadFlow> m_downloadFlow;
    std::unique_ptr<BookOperationsController> m_bookOps;
    std::unique_ptr<OffersController> m_offers;
    std::unique_ptr<ReadingSide> m_readingSide;
};
