#pragma once

// Login with a user name and password, as one page of the login dialog: the fields with the remembered
// users of the chosen institution under the account field, the "记住密码" and "自动登录" boxes, the
// login button and, beside the fields, the links to registration and password recovery. Online, the
// login request; offline, only the last user of before may go on, with the session of then.

#include "reader/shell/LoginPageHost.h"

#include <QObject>
#include <QString>

class LoginAccount;
class QCheckBox;
class QCompleter;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QWidget;

class LoginDialogAccountPage : public QObject
{
    Q_OBJECT

public:
    // The widgets go on frame, the login page.
    LoginDialogAccountPage(LoginPageHost &host, LoginAccount &account, QWidget *frame, QObject *parent = nullptr);

    QLineEdit *accountField() const { return m_accountEdit; }
    QLineEdit *passwordField() const { return m_passwordEdit; }
    QCheckBox *rememberBox() const { return m_rememberBox; }
    QCheckBox *autoLoginBox() const { return m_autoBox; }
    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *registerLink() const { return m_registerButton; }
    QPushButton *recoveryLink() const { return m_recoveryButton; }

    void login();
    // The remembered last user of a group of the user file, into the fields when remembered with its
    // password.
    void loadUsers(int group);
    // The chosen institution's remembered users under the account field, its last one in the fields;
    // that one logs in when it logs in by itself and autoLogin.
    void fillUsers(bool autoLogin);
    // Ready for another account: online, the fields emptied and the focus in the account field.
    void prepareRelogin();
    // The page as the chosen institution's account login: withLinks for the platform's own accounts
    // (with registration and recovery), else the institution's card numbers.
    void showAccountLogin(bool withLinks);
    // The names some institutions give their accounts and passwords.
    void applyInstitutionPlaceholders();
    // The login button and the links.
    void setEnabled(bool enabled);
    // Emptied, as when the dialog opened.
    void clear();
    void focusAccountField();

    QString typedAccount() const;
    bool isEmpty() const;
    bool autoLoginChosen() const;

signals:
    // Offline: the last user's session of before opens.
    void offlineEntry();

private:
    void requestLogin(const QString &uid, const QString &pwd);
    void onUserChosen(const QString &name);
    void focusPasswordField();
    void onRememberChanged();
    void onAutoLoginChanged();
    void onAccountEdited();

    LoginPageHost &m_host;
    LoginAccount &m_account;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_registerButton = nullptr;
    QPushButton *m_recoveryButton = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QCheckBox *m_autoBox = nullptr;
    QPushButton *m_loginButton = nullptr;
    QCompleter *m_accountCompleter = nullptr;
    QStringListModel *m_accountModel = nullptr;
};
