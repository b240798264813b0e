#pragma once

// What the window does toward the network for the user: a page of the platform's web site for the account
// opened in the browser, and a download refused while the reader is offline. Boxes are shown over parent.

#include <QString>

class AccountController;
class QWidget;

// False when the link cannot be opened (the user is told).
bool openAccountPage(QWidget *parent, const AccountController &account, const QString &path, bool withBook,
                     const QString &bookId);

// True when offline: the user is told that downloads wait for the network.
bool refuseOffline(QWidget *parent, bool online);
