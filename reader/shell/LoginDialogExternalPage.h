#pragma once

// Login through a page outside the reader, as one page of the login dialog: the federation (CARSI)
// portal, with or without the chosen institution, or an institution's own login page, in a web window.
// The page's last navigation hands over the token, and only the service's own hosts may hand one over.

#include "reader/shell/LoginPageHost.h"

#include <QObject>
#include <QPointer>
#include <QString>

class LoginAccount;
class MyWebPage;
class QPushButton;
class QToolButton;
class QUrl;
class QWidget;

class LoginDialogExternalPage : public QObject
{
    Q_OBJECT

public:
    // The federation's link goes on frame, the login page.
    LoginDialogExternalPage(LoginPageHost &host, LoginAccount &account, QWidget *frame, QObject *parent = nullptr);

    QPushButton *link() const { return m_link; }
    QToolButton *icon() const { return m_icon; }
    void setLinkVisible(bool visible);

    // The federation portal: for the chosen institution when it has a federation identity and
    // institutionChosen, else the portal's own choice of institution.
    void openPortal(bool institutionChosen);
    // The chosen institution's way in when it is not the account login: the federation portal for its
    // federation identity, or its own page.
    void openInstitutionLogin();
    // portal: the federation portal, for url's institution when withInstitution; else url itself.
    void outLogin(const QString &url, bool portal, bool withInstitution);
    // Large pages (the portal) in a 700×800 window with scroll bars, others in 450×780.
    void openLoginPage(const QString &url, bool large);
    // A token from the service's hosts logs in, as a federation or an outside-page user.
    void onNavigation(const QUrl &url);
    void closeWindow();

    QWidget *window() const { return m_window; }

private:
    LoginPageHost &m_host;
    LoginAccount &m_account;
    QPushButton *m_link = nullptr;
    QToolButton *m_icon = nullptr;
    QPointer<QWidget> m_window;
    QPointer<MyWebPage> m_webPage;
};
