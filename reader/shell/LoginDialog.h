#pragma once

// The reader's first window and the owner of the login: the frame its pages sit in and the switching
// between them, the public shelf, the token and borrow-mode steps every login ends with, the update
// check and the token login of the start parameter. It knows the main window only through its signals
// and the shell state the session gives it. Each page is a class of its own, handed the LoginAccount
// the pages share (remembered users, institutions, the login state) and the dialog as its
// LoginPageHost: LoginDialogInstitutionPage, LoginDialogAccountPage (user name and password with the
// remembered users), LoginDialogWeChatPage, LoginDialogExternalPage (the federation portal and an
// institution's own page) and LoginDialogRegisterPage (registration and password recovery). Each
// request's answer goes to the handler its sender gave. Definitions by topic: LoginDialog.cpp
// (construction, the login page, window behaviour), LoginDialogAccount.cpp (requests, token and borrow
// mode, public shelf, start parameter, network errors), LoginDialogInstitutions.cpp (what a choice of
// institution means for the pages), LoginDialogNetwork.cpp (network reports, empty or HTML answers,
// update check), LoginDialogExternal.cpp (IP login and the links to the web logins),
// LoginDialogRegister.cpp (switching to the registration page and what the pages ask of the dialog).

#include "reader/net/NetworkFailure.h"
#include "reader/net/ServiceRequest.h"
#include "reader/shell/LibraryInfo.h"
#include "reader/shell/LoginAccount.h"
#include "reader/shell/LoginDialogAccountPage.h"
#include "reader/shell/LoginDialogExternalPage.h"
#include "reader/shell/LoginDialogInstitutionPage.h"
#include "reader/shell/LoginDialogRegisterPage.h"
#include "reader/shell/LoginDialogWeChatPage.h"
#include "reader/shell/MyButton.h"
#include "reader/shell/ShellDialogs.h"

#include <QByteArray>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class CHeartbeat;
class CLoginTitlebar;
class PlatformClient;
struct ServiceCall;
class QComboBox;
class QFrame;

class CLoginDialog : public QWidget, private LoginPageHost
{
    Q_OBJECT

public:
    // The reader's application id at the service.
    static constexpr const char *kAppId = "5f3a9c0e7b2d14a";

    explicit CLoginDialog(QWidget *parent = nullptr);
    ~CLoginDialog() override;

    void handleStartParameter(const QString &parameter);
    void checkUpdate(bool);
    // With probe: a fresh reachability test of the service (500 ms); without: the last known state.
    bool isOnline(bool probe);
    void setOnline(bool online) { m_account.login.online = online; }
    void setLoginBusy(bool busy) { m_account.login.busy = busy; }
    bool isLoginBusy() const { return m_account.login.busy; }
    void setSwitching(bool switching) { m_account.login.switching = switching; }
    void prepareRelogin();
    // The session ended by a switch of account: its token is kept nowhere any more.
    void forgetSession(const QByteArray &token) { m_account.forgetToken(token); }
    void requestIpLogin();

    // Whether new dialogs start their network watcher (tests drive network reports themselves).
    static void setWatchNetwork(bool watch);

    // What the dialog reads of the main window: whether a hand-off command waits for a login, and
    // whether the window is shown. Both false until set.
    void setShellState(std::function<bool()> hasPendingCommand, std::function<bool()> shellShown);
    PlatformClient &platformClient() const { return *m_client; }
    // A request of the login dialog: its entry, the path it goes to under base, the client's description
    // in "param", and the time it may take.
    static ServiceCall loginCall(const ServiceRequest &request, const QString &base, const QString &path,
                                 const QByteArray &body);
    // The client as the service knows it, JSON: the "param" header of the login requests.
    static QByteArray clientDescription();
    QByteArray accessToken() const { return m_account.login.accessToken; }
    const QList<LibraryInfo> &institutions() const { return m_account.institutions(); }
    const LibraryInfo &currentInstitution() const { return m_account.currentInstitution(); }
    QString serviceBase() const { return m_serviceBase; }
    const LoginUser &lastUser() const { return m_account.lastUser(); }
    QStringList rememberedNames() const { return m_account.userNames(); }

    // Widgets, for the window's own tests.
    QComboBox *institutionBox() const { return m_institutionPage->box(); }
    LoginDialogAccountPage &accountPage() const { return *m_accountPage; }
    QLineEdit *accountField() const { return m_accountPage->accountField(); }
    QLineEdit *passwordField() const { return m_accountPage->passwordField(); }
    QCheckBox *rememberBox() const { return m_accountPage->rememberBox(); }
    QCheckBox *autoLoginBox() const { return m_accountPage->autoLoginBox(); }
    QPushButton *loginButton() const { return m_accountPage->loginButton(); }
    QPushButton *publicShelfLink() const { return m_publicButton; }

    // Plain rules of the login.
    // UTF-8 with letters, digits, "-", ".", "_" and "~" kept and every other byte as %XX.
    static QByteArray percentEncode(const QString &text);
    // The token of a start parameter that carries a login: the value of the second of exactly three
    // "&"-items; else empty. A hand-off request carries none.
    static QString startParameterToken(const QString &parameter);
    // The user a login parameter names: the value of its first item; else empty.
    static QString startParameterUser(const QString &parameter);
    // A start parameter naming a book ("bookid=..." among its "&"-items) is a book handed over from the
    // web site, not a login.
    static bool isHandOffRequest(const QString &parameter);
    // -1, 0 or 1 comparing dotted numbers part by part; -2 when a compared part is not a number.
    static int compareVersions(const QString &a, const QString &b);
    static QString fileVersion();
    // 0 to 100: length, digits, lower- and upper-case letters and symbols.
    static int checkPasswordStrength(const QString &text);
    // Why a new password is refused; empty when it is acceptable.
    static QString passwordRuleMessage(const QString &password);
    // The sign key of a code request for a phone number: upper-case hex MD5 of the number and the app id.
    static QString verifySignKey(const QString &number);

    // Web logins.
    LoginDialogWeChatPage &weChatPage() const { return *m_weChatPage; }
    LoginDialogExternalPage &externalPage() const { return *m_externalPage; }
    void closeWebWindows();
    bool isWeChatUser() const { return m_account.login.weChatUser; }
    bool isCarsiUser() const { return m_account.login.carsiUser; }
    bool isExternalUser() const { return m_account.login.externalUser; }

    // The registration and password-recovery page, made when first asked for.
    LoginDialogRegisterPage &registerPage();
    int pageMode() const { return m_pageMode; }
    // The frame of the page shown instead of the login page; null until one was shown.
    QFrame *pageFrame() const;

signals:
    // What the main window is asked to do: take the account's login information, note (or drop) the
    // hand-off command that waits for a login, show itself, and switch to an account (empty token:
    // nobody, or the public user), close its message boxes, and send what waited for the network.
    void signal_loginInfo(QVariantMap value);
    void signal_pendingCommand(bool pending, QByteArray command);
    void signal_enterShell();
    void signal_switchAccount(QByteArray token, bool reload);
    void signal_closeMessageBoxes();
    void signal_networkBack();

public slots:
    void on_close_slot();
    void on_reg_slot();
    void on_pwd_slot();
    void on_public_slot();
    void on_minWindow_slot();
    void on_weixin_clicked_slot();
    void on_carsi_clicked_slot();
    void on_networkError_slot(QString title, QString text);
    void on_networkState_slot(bool online);
    void on_requestUrl_slot(QUrl &url);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLoginPage();
    // Sends to the login service; the answer goes to answered only, a failure to the network error report.
    void sendRequest(const ServiceRequest &request, const QString &path, const QString &body, PlainAnswered answered);
    void sendLoginRequest(const ServiceRequest &request, const QString &path, const QString &body,
                          LoginAnswered answered);
    // settled runs when the request is over, answered or not.
    void sendCall(const ServiceCall &call, PlainAnswered answered, std::function<void()> settled = {});
    void readLoginAnswer(const QByteArray &answer, const ServiceRequest &request, const LoginAnswered &answered);
    // startUser: the user a start parameter named, whose login this is; empty for every other login.
    void onBorrowModeAnswer(const QVariantMap &answer, const QVariantMap &first, const QString &startUser);
    void requestBorrowMode(const QByteArray &token, const QString &startUser = QString());
    void enterMainWindow(const QString &borrowModeJson, const QString &token);
    void showMainWindowFor(const QByteArray &token);
    bool isHtmlAnswer(const QByteArray &answer, const ServiceRequest &request);
    void onServiceUnreachable();
    // Shows what the last failure was; awaited: someone waits for the failed request.
    void tellFailure(bool awaited);
    void onInstitutionChosen();
    void onInstitutionsReady(bool lastUserLogsIn);
    void onUpdateAnswer(const QByteArray &answer);
    void onIpLoginAnswer(const QByteArray &answer);
    void setControlsEnabled(bool enabled);
    // What the pages ask of the dialog.
    QWidget *pageWindow() override;
    void send(const ServiceRequest &request, const QString &path, const QString &body,
              LoginAnswered answered) override;
    void sendPlain(const ServiceRequest &request, const QString &path, const QString &body,
                   PlainAnswered answered) override;
    void sendAndWait(const ServiceRequest &request, const QString &path, const QString &body,
                     LoginAnswered answered) override;
    void loginWithToken(const QByteArray &token) override;
    void setPageMode(int mode) override;
    void showLoginPage(bool shown) override;
    void stopDragging() override;

    LoginAccount m_account;
    QString m_serviceBase;
    PlatformClient *m_client = nullptr;
    // The request a failure report is about.
    const ServiceRequest *m_failedRequest = &ServiceRequests::Institutions;
    NetworkFailure m_failure = NetworkFailure::Other;
    // The failure last shown, until a request gets through.
    NetworkFailure m_toldFailure = NetworkFailure::None;
    std::function<bool()> m_hasPendingCommand;
    std::function<bool()> m_shellShown;
    CHeartbeat *m_heartbeat = nullptr;
    CLoginTitlebar *m_titleBar = nullptr;
    int m_pageMode = 0;
    LoginDialogRegisterPage *m_registerPage = nullptr;
    LoginDialogWeChatPage *m_weChatPage = nullptr;
    LoginDialogExternalPage *m_externalPage = nullptr;
    LoginDialogInstitutionPage *m_institutionPage = nullptr;
    LoginDialogAccountPage *m_accountPage = nullptr;
    QPoint m_dragPosition;
    bool m_dragging = false;

    // The login of a start parameter while the service could not be reached, finished once it answers.
    QByteArray m_startToken;
    QString m_startUser;

    bool m_ipLoginTried = true;
    bool m_quietUpdate = true;
    bool m_inlineRequest = false;

    QFrame *m_loginPage = nullptr;
    QPushButton *m_publicButton = nullptr;
    QFrame *m_spacer = nullptr;
};
