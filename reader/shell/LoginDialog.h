#pragma once

// The reader's first window and the owner of the login: institution box, account login, public shelf,
// remembered users, automatic login, the update check and the token login of the start parameter. It
// owns the main window for the whole run. Definitions by topic: LoginDialog.cpp (construction, the login
// page, window behaviour), LoginDialogAccount.cpp (account and token login, answers, network errors),
// LoginDialogInstitutions.cpp (institution list and choice), LoginDialogUsers.cpp (remembered users,
// network reports, update check), LoginDialogExternal.cpp (the ways in that other pages provide).

#include "reader/data/UserInfo.h"
#include "reader/shell/LibraryInfo.h"
#include "reader/shell/MainWindow.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class CHeartbeat;
class CLoginTitlebar;
class LibraryThread;
class QCheckBox;
class QComboBox;
class QCompleter;
class QFrame;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QToolButton;

// One remembered user as the dialog uses it.
struct LoginUser
{
    QString password;
    int autoLogin = 0;
    int remember = 0;
    int last = 0;
    int ccode = 0;
    QString borrowmode;
    QString token;
    QString username;
};

class CLoginDialog : public QWidget
{
    Q_OBJECT

public:
    explicit CLoginDialog(QWidget *parent = nullptr);
    ~CLoginDialog() override;

    void handleStartParameter(const QString &parameter);
    void checkUpdate(bool);
    // With probe: a fresh reachability test of the service (500 ms); without: the last known state.
    bool isOnline(bool probe);
    void setOnline(bool online) { m_online = online; }
    void setLoginBusy(bool busy) { m_loginBusy = busy; }
    bool isLoginBusy() const { return m_loginBusy; }
    void setSwitching(bool switching) { m_switching = switching; }
    void prepareRelogin();
    void requestIpLogin();

    // Whether new dialogs start their network watcher (tests drive network reports themselves).
    static void setWatchNetwork(bool watch);

    MainWindow &mainWindow() { return m_mainWindow; }
    LibraryThread *requestThread() const { return m_requestThread; }
    QByteArray accessToken() const { return m_accessToken; }
    const QList<LibraryInfo> &institutions() const { return m_institutions; }
    const LibraryInfo &currentInstitution() const { return m_currentInstitution; }
    QString serviceBase() const { return m_serviceBase; }
    const LoginUser &lastUser() const { return m_lastUser; }
    QStringList rememberedNames() const { return m_userNames; }

    // Widgets, for the window's own tests.
    QComboBox *institutionBox() const { return m_institutionBox; }
    QLineEdit *accountField() const { return m_accountEdit; }
    QLineEdit *passwordField() const { return m_passwordEdit; }
    QCheckBox *rememberBox() const { return m_rememberBox; }
    QCheckBox *autoLoginBox() const { return m_autoBox; }
    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *publicShelfLink() const { return m_publicButton; }

    // Plain rules of the login.
    // UTF-8 with letters, digits, "-", ".", "_" and "~" kept and every other byte as %XX.
    static QByteArray percentEncode(const QString &text);
    // The token of a start parameter: the value of the second of exactly three "&"-items; else empty.
    static QString startParameterToken(const QString &parameter);
    // -1, 0 or 1 comparing dotted numbers part by part; -2 when a compared part is not a number.
    static int compareVersions(const QString &a, const QString &b);
    static QString fileVersion();

public slots:
    void on_close_slot();
    void on_login_slot();
    void on_reg_slot();
    void on_pwd_slot();
    void on_public_slot();
    void on_minWindow_slot();
    void on_response_slot(QByteArray answer, int code);
    void on_le_return_slot();
    void on_selected_slot(int index);
    void outLogin(QString url, bool carsi, bool show = false);
    void on_complete_slot(QString text);
    void on_weixin_clicked_slot();
    void on_carsi_clicked_slot();
    void on_return_slot();
    void on_textChange_slot(QString text);
    void on_actived_slot(QString name);
    void on_remState_slot(int state);
    void on_autoState_slot(int state);
    void on_networkError_slot(QString title, QString text);
    void on_networkState_slot(bool online);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLoginPage();
    void sendRequest(const QString &path, const QString &body, int code);
    void waitForRequest();
    void requestLogin(const QString &uid, const QString &pwd);
    void onLoginAnswer(const QByteArray &answer, int code);
    void onBorrowModeAnswer(const QVariantMap &answer, const QVariantMap &first);
    void requestBorrowMode(const QByteArray &token);
    void enterMainWindow(const QString &borrowModeJson, const QString &token);
    void showMainWindowFor(const QByteArray &token);
    bool isHtmlAnswer(const QByteArray &answer, int code);
    void onServiceUnreachable();
    void requestInstitutions();
    void onInstitutions(const QByteArray &answer);
    void applyInstitutionPlaceholders();
    void onUpdateAnswer(const QByteArray &answer);
    void onIpLoginAnswer(const QByteArray &answer);
    void clearWeChatState();
    void setControlsEnabled(bool enabled);

    // Remembered users.
    void loadUserFile();
    void saveUserFile();
    void loadUsers(int group);
    void fillUsers(bool autoLogin);
    void saveLoginUser(const QVariantMap &value);
    QDomNamedNodeMap specialUser(const QString &name);
    static LoginUser loginUserOf(const QDomNamedNodeMap &user);
    void storeAccountUser(const QString &account, const QString &password, bool remember, bool autoLogin);

    QString m_serviceBase;
    QByteArray m_accessToken;
    LibraryThread *m_requestThread = nullptr;
    QList<LibraryInfo> m_institutions;
    LibraryInfo m_currentInstitution;
    MainWindow m_mainWindow;
    UserInfo m_userInfo;
    LoginUser m_lastUser;
    QStringList m_userNames;
    QList<LoginUser> m_users;
    CHeartbeat *m_heartbeat = nullptr;
    QTimer m_returnTimer;
    CLoginTitlebar *m_titleBar = nullptr;
    int m_pageMode = 0;
    QString m_weChatOpenId;
    QString m_weChatNickname;
    bool m_weChatNeedsBinding = false;
    QPoint m_dragPosition;
    bool m_dragging = false;

    bool m_online = false;
    bool m_loginBusy = false;
    bool m_ipUser = false;
    bool m_weChatUser = false;
    bool m_externalUser = false;
    bool m_carsiUser = false;
    bool m_switching = false;
    bool m_ipLoginTried = true;
    bool m_quietUpdate = true;
    bool m_inlineRequest = false;
    bool m_mainWindowShown = false;

    QFrame *m_loginPage = nullptr;
    QComboBox *m_institutionBox = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_registerButton = nullptr;
    QPushButton *m_recoveryButton = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QCheckBox *m_autoBox = nullptr;
    QPushButton *m_loginButton = nullptr;
    QPushButton *m_publicButton = nullptr;
    QPushButton *m_weChatLink = nullptr;
    QToolButton *m_weChatIcon = nullptr;
    QPushButton *m_carsiLink = nullptr;
    QToolButton *m_carsiIcon = nullptr;
    QFrame *m_spacer = nullptr;
    QCompleter *m_accountCompleter = nullptr;
    QStringListModel *m_accountModel = nullptr;
};
