#pragma once

// The reader's main window: one class whose topics each have a source file of their own
// (MainWindow<Topic>.cpp; MainWindowAnswerRoutes.cpp says which topic reads each service answer). The
// session (ReaderSession) owns the login dialog, the offline queue and the hand-off listener and hands the
// window its account, download and hand-off controllers; the others reach the window through its signals.

#include "reader/data/DefaultShelf.h"
#include "reader/shell/AccountController.h"
#include "reader/shell/ReadRules.h"
#include "reader/shell/ReadingController.h"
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
class BookRequests;
class BookSync;
class BookOpener;
class CDownWait;
class CReadedWidget;
class CTitleBar;
class CToolBar;
class ClassifyList;
class DownloadFlow;
class DownloadsController;
class HandOffController;
class HandOffFlow;
class OffersController;
class OfflineSender;
class PdfPageView;
class QStackedWidget;
class QVBoxLayout;
class ReadWidget;
class ReadingHost;
class ReadingTracker;
class SharedWait;
class ShelfController;
class ShelfList;
class ShelfPage;
class WindowChrome;
struct ShelfBook;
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
    BookOpener &opener() const { return *m_opener; }
    BookRequests &bookRequests() const { return *m_bookRequests; }
    ReadingTracker &readingTracker() const { return *m_tracker; }
    ReadingController &reading() const { return *m_reading; }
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

    // The values of the book a hand-off or an operation is about (MainWindowHandOff.cpp).
    QMap<QString, QString> currentBookValues() const { return m_currentBookValues; }

    // The book being handled (downloads, opening, hand-off); empty when none. Attributes are saved in the
    // shelf file too.
    QString currentBookId() const { return m_currentRecord.value("bookid"); }
    QMap<QString, QString> currentRecord() const { return m_currentRecord; }
    void setCurrentRecord(const QMap<QString, QString> &record) { m_currentRecord = record; }
    void setBookAttribute(const QString &bookId, const QString &name, const QString &value);
    const ReadRules &readRules() const { return m_readRules; }

    // Bookshelf and reading history (MainWindowShelf.cpp, MainWindowHistory.cpp).
    ShelfList *shelfList() const { return m_shelfList; }
    ShelfPage *shelfPage() const { return m_shelfPage; }
    ClassifyList *classifyList() const { return m_classifyList; }
    CReadedWidget *historyPage() const;

    // Book information and loans (MainWindowBookInfo.cpp, MainWindowBorrow.cpp).
    void syncBook(const QString &bookId);
    QString bookFolder(const QString &bookId) const;
    void editBook(const QString &condition);
    void returnBooks(const QStringList &paths);
    int editCondition() const { return m_editCondition; }

    // Downloads (MainWindowDownloads.cpp), steps of the download flow.
    void startDownload();

    // The open book (MainWindowReading*.cpp).
    void openBook(const ShelfBook &book);
    ReadWidget *readWidget() const;
    CToolBar *toolBar() const;
    PdfPageView *pdfView() const;
    void onNonBorrowReply(int code, const QString &message, const QVariantMap &data);
    bool isOnShelf() const { return m_onShelf; }
    bool isOpeningBook() const { return m_openingBookId.has_value(); }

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
    void on_readedOPR_slot(const QString &bookId, int state, bool button);
    void on_backShelf_slot();
    void on_deleteMark_slot(QByteArray ruid);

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
    // Frame and waits (MainWindow.cpp).
    void connectTitleBar();
    void deleteWaitBox();
    void hideWaitUnlessDownloading();
    void showDownloadingWait();
    // Answers, account and hand-off (MainWindowAnswerRoutes.cpp, MainWindowAccount.cpp, MainWindowHandOff.cpp).
    void routeAnswers(); // which topic reads which answer; what is forgotten when one stops in the frame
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
    void createBookRequests();
    void createBookSync();
    void releaseBooks(const QStringList &paths);
    void requestBookInfo(bool refresh);
    void setCurrentBookAttributes(const QMap<QString, QString> &values);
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
    // The open book and its marks (MainWindowReading*.cpp, MainWindowMarkSync.cpp, MainWindowPdfView.cpp).
    friend class WindowReadingHost;
    void createBookOpener();
    void createReadingController();
    void createPdfView();
    void startReading(); // the follow-up of an open that waited for the service
    void applyServerMarks(const QVariantList &entries);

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
    bool m_onShelf = true;
    WindowRequests *m_requests = nullptr;
    OfflineSender *m_offline = nullptr;

    // State shared by the topic files.
    QMap<QString, QString> m_currentBookValues;
    QMap<QString, QString> m_currentRecord;
    bool m_openRequested = false;
    int m_editCondition = 0;
    ReadRules m_readRules;

    // Bookshelf, reading history and book information.
    ShelfList *m_shelfList = nullptr;
    ClassifyList *m_classifyList = nullptr;
    ShelfPage *m_shelfPage = nullptr;
    ShelfController *m_shelfController = nullptr;
    bool m_openedFromHistory = false;

    // The session's download controller, or the window's own, and the controllers made on it.
    DownloadsController *m_downloads = nullptr;
    std::unique_ptr<DownloadFlow> m_downloadFlow;
    std::unique_ptr<BookOperationsController> m_bookOps;
    std::unique_ptr<OffersController> m_offers;
    std::unique_ptr<BookRequests> m_bookRequests;
    std::unique_ptr<BookSync> m_bookSync;
    // The book being opened (empty for an imported file), from the click until it opens or fails.
    std::optional<QString> m_openingBookId;
    std::unique_ptr<ReadingHost> m_readingHost;
    std::unique_ptr<ReadingTracker> m_tracker;
    std::unique_ptr<BookOpener> m_opener;
    std::unique_ptr<ReadingController> m_reading;
};
