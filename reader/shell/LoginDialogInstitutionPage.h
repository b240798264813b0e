#pragma once

// The choice of institution, as one page of the login dialog: the box at the top of the login page, the
// institution list the service sends (the platform itself, "Lumo中心", first), and the choice of the
// remembered user's institution or of the one the settings name. What the choice means for the other
// pages (fields, links, an outside login page) the dialog decides when told.

#include "reader/shell/LoginPageHost.h"

#include <QByteArray>
#include <QObject>

class LoginAccount;
class QComboBox;
class QWidget;

class LoginDialogInstitutionPage : public QObject
{
    Q_OBJECT

public:
    // The box goes on frame, the login page.
    LoginDialogInstitutionPage(LoginPageHost &host, LoginAccount &account, QWidget *frame, QObject *parent = nullptr);

    QComboBox *box() const { return m_box; }
    // Asks for the list, unless it is known.
    void requestList();
    void onList(const QByteArray &answer);
    // Chooses nothing for an index outside the list.
    void choose(int index);
    // Whether the list came and the platform leads it.
    bool isLoaded() const;
    // Whether the box shows anything but its waiting (or failure) line.
    bool showsList() const;
    void showListFailed();

signals:
    // The list is asked for: the choices wait for it.
    void listWanted();
    // The list came: the remembered users of the user file may be read against it.
    void listArrived();
    void institutionChosen();
    // The box shows the list and its choice; lastUserLogsIn: the remembered user logs in by itself.
    void ready(bool lastUserLogsIn);

private:
    void onCompleted(const QString &text);
    void onReturnPressed();

    LoginPageHost &m_host;
    LoginAccount &m_account;
    QComboBox *m_box = nullptr;
};
