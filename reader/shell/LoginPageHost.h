#pragma once

// What a page of the login dialog needs of the dialog.

#include "reader/net/ServiceRequest.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

class LoginPageHost
{
public:
    // The login service's answer once its common frame passed, with its first "out" item.
    using LoginAnswered = std::function<void(const QVariantMap &answer, const QVariantMap &first)>;
    using PlainAnswered = std::function<void(const QByteArray &answer)>;

    virtual ~LoginPageHost() = default;
    // The dialog's window: parent of the page's frame and of its message boxes.
    virtual QWidget *pageWindow() = 0;
    // Sends to the login service; a refusal or a failure is reported by the dialog.
    virtual void send(const ServiceRequest &request, const QString &path, const QString &body,
                      LoginAnswered answered) = 0;
    // As send, with the answer as it came.
    virtual void sendPlain(const ServiceRequest &request, const QString &path, const QString &body,
                           PlainAnswered answered) = 0;
    // As send, and returns once the answer was handled.
    virtual void sendAndWait(const ServiceRequest &request, const QString &path, const QString &body,
                             LoginAnswered answered) = 0;
    // The service gave this token: the account's borrow mode is asked for, and the main window follows.
    virtual void loginWithToken(const QByteArray &token) = 0;
    // The dialog's background for the page's state (0: the login page's own).
    virtual void setPageMode(int mode) = 0;
    // Hides the login page (false) or shows it emptied, as when the dialog opened (true).
    virtual void showLoginPage(bool shown) = 0;
    virtual void stopDragging() = 0;
};
