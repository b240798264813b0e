#pragma once

// Login by WeChat, as one page of the login dialog: its link on the login page, the QR page in a web
// window, and, for a scan not yet bound to an account, the prompt that either registers with WeChat or
// goes back to the account login (which then binds the account to the scan's open id). Only a
// navigation of the service's hosts that brings back this login's own state ends it.

#include "reader/shell/LoginPageHost.h"
#include "reader/shell/WXPrompt.h"

#include <QObject>
#include <QPointer>
#include <QString>

class LoginAccount;
class QPushButton;
class QToolButton;
class QUrl;
class QWidget;

class LoginDialogWeChatPage : public QObject
{
    Q_OBJECT

public:
    // The link goes on frame, the login page.
    LoginDialogWeChatPage(LoginPageHost &host, LoginAccount &account, QWidget *frame, QObject *parent = nullptr);

    // The QR page's address for one login: its redirect over https, and the login's own state, which
    // the page that ends the login must bring back.
    static QString qrAddress(const QString &state);
    // A fresh unguessable state for one web login (32 lower-case hexadecimal digits).
    static QString newLoginState();

    QPushButton *link() const { return m_link; }
    QToolButton *icon() const { return m_icon; }
    void setLinkVisible(bool visible);

    void openQrPage();
    // What a navigation of the QR page means: a token, or the scan's open id and whether it is bound.
    void onNavigation(const QUrl &url);
    void closeWindow();
    // The scan's open id, the prompt and the WeChat login forgotten.
    void clear();

    QWidget *window() const { return m_window; }
    CWXPrompt *prompt() const { return m_prompt; }
    QString state() const { return m_state; }
    QString openId() const;
    bool needsBinding() const { return m_needsBinding; }

signals:
    // The reader has an account: the login page, with the focus in its account field.
    void accountLoginChosen();

private:
    void showPrompt();
    void onPromptAnswer(bool existingAccount);
    void onPromptClosed();
    void dropPrompt();

    LoginPageHost &m_host;
    LoginAccount &m_account;
    QPushButton *m_link = nullptr;
    QToolButton *m_icon = nullptr;
    QString m_nickname;
    QString m_state;
    bool m_needsBinding = false;
    QPointer<QWidget> m_window;
    QPointer<CWXPrompt> m_prompt;
};
