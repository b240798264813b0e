#pragma once

// The reader's main window: one class whose topics each have a source file of their own
// (MainWindow<Topic>.cpp; MainWindowAnswerRoutes.cpp says which topic reads each service answer). The
// session (ReaderSession) owns the login dialog, the offline queue and the hand-off listener and hands the
// window its account, download, hand-off and shelf controllers; the others reach the window through its signals.

#include "reader/data/DefaultShelf.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/LoginInfo.h"
#include "reader/shell/ReadRules.h"
#include "reader/shell/ReadingController.h"
#include "reader/shell/ServiceAnswer.h"
#include "reader/shell/ServiceSender.h"
#include "reader/shell/ShellControllers.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AccountController;
class BookLending;
class BookRequests;
class BookSync;
class BookOpener;
class CDownWait;
class CTitleBar;
class CToolBar;
class HandOffController;
class PdfPageView;
class PlatformClient;
class QStackedWidget;
class QVBoxLayout;
class ReadWidget;
class ReadingHost;
class ReadingTracker;
class ServiceAnswerFrame;
class SharedWait;
class ShelfController;
class ShelfHost;
class ShelfScreen;
class WindowChrome;
struct ShelfBook;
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
    HandOffController &handOff() const { return *m_handOff; }
    BookOpener &opener() const { return *m_opener; }
    BookRequests &bookRequests() const { return *m_bookRequests; }
    ReadingTracker &readingTracker() const { return *m_tracker; }
    ReadingController &reading() const { return *m_reading; }
    ShelfScreen &shelfScreen() const { return *m_shelfScreen; }
    BookLending &lending() const { return *m_lending; }
    PlatformClient &platformClient() const { return *m_client; }
    DefaultShelf &shelf() const;

    // Requests (MainWindowRequests.cpp). The answer passes the common frame (error boxes, HTML pages, the
    // offline batch it confirms), then goes to the callback with the context it was sent with (without
    // one: the offline batch being sent). receiveAnswer hands an answer to the topic that asks for it.
    void send(const ServiceRequest &request, const QByteArray &body, const QByteArray &context = QByteArray());
    void sendTo(const ServiceRequest &request, const QByteArray &body, ServiceAnswered answered,
                const QByteArray &context = QByteArray());
    void receiveAnswer(const ServiceRequest &request, const QByteArray &data, const QByteArray &context = QByteArray());
    void deliverAnswer(const ServiceRequest &request, const QByteArray &data, const ServiceAnswered &answered,
                       const QByteArray &context = QByteArray());
    void waitForRequests(); // runs the event loop until every request was answered (tests)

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

    // The account, as the account controller holds it (MainWindowAccount.cpp).
    void setLoginInfo(const QVariantMap &value);
    const LoginInfo &loginInfo() const;
    bool isNotBorrowMode() const;
    bool isGuest() const;
    void switchAccount(const QByteArray &token, bool guest);
    const QByteArray &token() const;
    const QString &userId() const;
    const QString &userName() const;

    // Web links and hand-off commands (MainWindowHandOff.cpp).
    bool openWebPage(const QString &path, bool withBook, const QString &bookId);
    bool checkOffline();
    QMap<QString, QString> currentBookValues() const { return m_currentBookValues; }

    // The book being handled (downloads, opening, hand-off); empty when none. Attributes are saved in the
    // shelf file too.
    QString currentBookId() const { return m_currentRecord.value("bookid"); }
    QMap<QString, QString> currentRecord() const { return m_currentRecord; }
    void setCurrentRecord(const QMap<QString, QString> &record) { m_currentRecord = record; }
    void setBookAttribute(const QString &bookId, const QString &name, const QString &value);
    const ReadRules &readRules() const { return m_readRules; }

    // Book information and loans (MainWindowBookInfo.cpp, MainWindowBorrow.cpp).
    void syncBook(const QString &bookId);
    QString bookFolder(const QString &bookId) const;
    void editBook(const QString &condition);
    int editCondition() const { return m_editCondition; }

    // Offline queue (MainWindowOffline.cpp): an entry for the queue (write), or a batch of one kind sent,
    // its answer announced with the context.
    void saveOffline(const QVariant &value, const QString &type, bool write);
    void sendOfflineBatch(const QString &kind, const QVariantList &entries, const QByteArray &context);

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
    // The account the window works for (guests included), set at every account switch and login.
    void signal_account(QByteArray token, QString userId, bool guest);
    // For the offline queue: an entry to keep, a send of what is kept, and the answer to a request sent
    // with a context (accepted: the service confirmed it).
    void signal_offlineEntry(QVariant value, QString kind);
    void signal_offlineQueued(QString kind, QVariant value);
    void signal_offlineSend();
    void signal_answered(QByteArray context, bool accepted);

public slots:
    void on_networkStatus_slot(QString title, QString text);
    void on_shelf_slot();
    void on_searching_slot(bool busy);
    void on_online_slot();
    void on_login_slot(QString text);
    void on_paseCommand_slot(QByteArray command);
    void on_backShelf_slot();
    void on_deleteMark_slot(QByteArray ruid);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_closeAbout_slot();

private:
    // Frame, waits and requests (MainWindow.cpp, MainWindowRequests.cpp).
    void connectTitleBar();
    void deleteWaitBox();
    void showDownloadingWait();
    QString serviceBase() const;
    ServiceSender serviceSender();
    void connectAnswerFrame(); // what the window forgets when an answer stops in the common frame
    // Which topic reads which answer (MainWindowAnswerRoutes.cpp).
    void routeAnswers();
    ServiceAnswered answerRoute(const ServiceRequest &request) const;
    void sendRouted(const ServiceRequest &request, const QByteArray &body, const QByteArray &context = QByteArray());
    // Account, hand-off and offline queue (MainWindowAccount.cpp, MainWindowHandOff.cpp, MainWindowOffline.cpp).
    void createAccountController();
    void clearPendingCommand();
    bool hasOpenPrompt();
    void queueOffline(const QString &kind, const QVariant &value); // kept as it is; the session's queue writes it
    bool sendOfflineKind(const QString &kind, const QVariantList &entries); // false: unknown kind, nothing sent
    // Shelf and loans (MainWindowShelf.cpp).
    friend class WindowShelfHost;
    void createShelf();
    // Book information and loans (MainWindowBookInfo.cpp, MainWindowBorrow.cpp).
    void createBookRequests();
    void createBookSync();
    void requestBookInfo(bool refresh);
    void setCurrentBookAttributes(const QMap<QString, QString> &values);
    // The open book and its marks (MainWindowReading*.cpp, MainWindowMarkSync.cpp, MainWindowPdfView.cpp).
    friend class WindowReadingHost;
    void createBookOpener();
    void createReadingController();
    void createPdfView();
    void startReading(); // the follow-up of an open that waited for the service
    void applyServerMarks(const QVariantList &entries);
    ReadingController::Account readingAccount() const;

    std::unique_ptr<Ui_mainWindowClass> ui;
    AccountController *m_account = nullptr;
    std::function<bool()> m_onlineProbe;
    QHash<int, ServiceAnswered> m_answerRoutes;
    QStackedWidget *m_stackedWidget = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    CTitleBar *m_titleBar = nullptr;
    SharedWait *m_wait = nullptr;
    WindowChrome *m_chrome = nullptr;
    HandOffController *m_handOff = nullptr;
    bool m_onShelf = true;
    PlatformClient *m_client = nullptr;
    ServiceAnswerFrame *m_answerFrame = nullptr;

    // State shared by the topic files.
    QMap<QString, QString> m_currentBookValues;
    QMap<QString, QString> m_currentRecord;
    bool m_openRequested = false;
    int m_editCondition = 0;
    ReadRules m_readRules;

    // The shelf, its history and its loans, on the session's shelf and download controllers or the window's own.
    ShelfController *m_shelfController = nullptr;
    std::unique_ptr<ShelfHost> m_shelfHost;
    std::unique_ptr<BookLending> m_lending;
    ShelfScreen *m_shelfScreen = nullptr;

    // Given to every request sent while it is set: the offline batch being sent. The reading view's own
    // requests of the same kind go without it and never confirm a batch.
    QByteArray m_requestContext;

    std::unique_ptr<BookRequests> m_bookRequests;
    std::unique_ptr<BookSync> m_bookSync;
    // The book being opened (empty for an imported file), from the click until it opens or fails.
    std::optional<QString> m_openingBookId;
    std::unique_ptr<ReadingHost> m_readingHost;
    std::unique_ptr<ReadingTracker> m_tracker;
    std::unique_ptr<BookOpener> m_opener;
    std::unique_ptr<ReadingController> m_reading;
};
