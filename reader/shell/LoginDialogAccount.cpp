/*
 * Carries the login dialog's talk with the service from building a request to opening the main
 * window. Login requests pass through sendRequest and sendCall, and readLoginAnswer then either
 * reports a refusal or hands the first entry of the answer to the caller's callback. A token is
 * not yet a session: requestBorrowMode exchanges it for user data, and onBorrowModeAnswer decides
 * between entering, listing institutions and warning. The flags in m_account.login, such as busy,
 * ipUser and online, are shared with the account page and steer both the entry paths and the
 * failure handling. Failures end in on_networkError_slot, which relies on the request and failure
 * kind that sendCall recorded before calling it.
 */
#include "reader/shell/LoginDialog.h"

#include "reader/data/Json.h"
#include "reader/net/Heartbeat.h"
#include "reader/data/FileLog.h"
#include "reader/net/PlatformClient.h"
#include "reader/common/ReaderSettings.h"
#include "reader/shell/SystemHelpers.h"

#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace
{

// The reader's identity towards the login service.

void warn(QWidget *parent, const QString &text)
{
    showMessageBox(parent, QMessageBox::Warning, QStringLiteral("错误"), text);
}

void inform(QWidget *parent, const QString &text)
{
    showMessageBox(parent, QMessageBox::Information, QStringLiteral("提示"), text);
}

} // namespace

// Encodes the UTF-8 bytes of the text, so that an "&" or "=" inside a value cannot split the form
// body it is pasted into: "a&b" becomes "a%26b".
QByteArray CLoginDialog::percentEncode(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// Compares whole, trimmed key names, so "x=1& bookid =7" matches while "mybookid=7" and "x=bookid"
// do not.
bool CLoginDialog::isHandOffRequest(const QString &parameter)
{
    const QStringList items = parameter.split('&');
    return std::any_of(items.cbegin(), items.cend(),
                       [](const QString &item) { return item.section('=', 0, 0).trimmed() == QLatin1String("bookid"); });
}

namespace
{

// The value of one of the three "&"-items of a login parameter; empty for any other parameter.
QString loginParameterValue(const QString &parameter, int item)
{
    const QStringList items = parameter.split('&');
    // Items are picked by position and their key names are not checked: "u=ann&t=abc&x=1" yields
    // "ann" for item 0 and "abc" for item 1. Two or four items, or a bookid key among three, yield
    // an empty string, which callers take as "no login wanted".
    if (items.size() != 3 || CLoginDialog::isHandOffRequest(parameter))
        return {};
    const QStringList parts = items.at(item).split('=');
    return parts.size() > 1 ? parts.at(1) : QString();
}

} // namespace

QString CLoginDialog::startParameterToken(const QString &parameter)
{
    return loginParameterValue(parameter, 1);
}

QString CLoginDialog::startParameterUser(const QString &parameter)
{
    return loginParameterValue(parameter, 0);
}

// Without a probe this returns the remembered state, which costs nothing but may lag behind the
// network. With a probe it asks the web site now, and the result is returned without being written
// to login.online.
bool CLoginDialog::isOnline(bool probe)
{
    if (!probe)
        return m_account.login.online;
    return CHeartbeat::isReachable(QUrl(ReaderSettings::current().webSiteUrl()), 500);
}

// The call keeps only the address of the request, so the request must outlive the call. Addresses
// also serve as identity here: a copy of a ServiceRequests object would not compare equal to the
// original in the checks of this class.
ServiceCall CLoginDialog::loginCall(const ServiceRequest &request, const QString &base, const QString &path,
                                   const QByteArray &body)
{
    ServiceCall call;
    call.request = &request;
    call.base = base;
    call.path = path;
    call.body = body;
    call.headers.insert("param", clientDescription());
    // Requests other than GET get 25000, the update description 5000 and the remaining GET
    // requests 30000.
    if (!call.request->isGet())
        call.timeout = 25000;
    else
        call.timeout = &request == &ServiceRequests::UpdateDescription ? 5000 : 30000;
    return call;
}

void CLoginDialog::sendRequest(const ServiceRequest &request, const QString &path, const QString &body,
                               PlainAnswered answered)
{
    // Every request of this kind goes to the login service.
    sendCall(loginCall(request, m_serviceBase, path, body.toUtf8()), std::move(answered));
}

// The callback holds the request by reference until the answer arrives, so pass one of the
// ServiceRequests objects and never a temporary.
void CLoginDialog::sendLoginRequest(const ServiceRequest &request, const QString &path, const QString &body,
                                    LoginAnswered answered)
{
    sendRequest(request, path, body, [this, &request, answered = std::move(answered)](const QByteArray &answer) {
        readLoginAnswer(answer, request, answered);
    });
}

// Sends a call and splits its outcome: settled runs for every reply, answered only for a usable
// one, and the failure report whenever the reply carries a failure text. The last two are
// independent, so a reply can reach both answered and on_networkError_slot.
void CLoginDialog::sendCall(const ServiceCall &call, PlainAnswered answered, std::function<void()> settled)
{
    const ServiceRequest *request = call.request;
    // Gives on_networkError_slot a request to dereference from the first call on. The failure
    // branch sets it again, because another call may have replaced it in the meantime.
    m_failedRequest = request;
    m_client->send(call, this,
                   [this, request, answered = std::move(answered), settled = std::move(settled)](
                       const ServiceReply &reply) {
                       // Runs ahead of the answer and failure handling, so that a handler which
                       // starts the same request again does not find the guard of the finished one
                       // still set.
                       if (settled)
                           settled();
                       // A request that timed out or was never sent reports its failure only.
                       if (!reply.timedOut && !reply.refused && !isHtmlAnswer(reply.answer, *request))
                           answered(reply.answer);
                       // A reply without failure forgets what was last told, so the next failure
                       // is shown even if it is of the same kind as before.
                       if (reply.failure.isEmpty())
                       {
                           m_toldFailure = NetworkFailure::None;
                       }
                       else
                       {
                           m_failedRequest = request;
                           m_failure = reply.failureKind;
                           on_networkError_slot(QStringLiteral("网络错误"), reply.failure);
                       }
                   });
}

// Sorts an answer into refusal (rc is -1), empty result and success. A missing rc reads as 0 and
// therefore is no refusal; such an answer is judged by its "out" list. The callback runs only when
// that list has an entry.
void CLoginDialog::readLoginAnswer(const QByteArray &answer, const ServiceRequest &request,
                                   const LoginAnswered &answered)
{
    const QVariantMap map = parseJson(answer).toMap();
    const QString msg = map.value("msg").toString();
    if (map.value("rc").toInt() == -1)
    {
        // A refusal without a text is explained only for the account login; for other requests it
        // just releases the busy flag.
        if (msg.isEmpty())
        {
            if (&request == &ServiceRequests::AccountLogin)
                warn(this, QStringLiteral("图书馆选择错误或用户名密码错误"));
            m_account.login.busy = false;
            return;
        }
        if (msg.contains(QStringLiteral("校验验证码超时")))
        {
            warn(this, QStringLiteral("验证码已失效"));
            m_account.login.busy = false;
            // The password form cannot continue with an expired code, so the register page goes
            // back to its first step.
            if (&request == &ServiceRequests::SetPassword)
            {
                registerPage().setRegisterStep(0);
                on_pwd_slot();
            }
            return;
        }
        if (&request == &ServiceRequests::VerifyCode)
        {
            // A refused code is shown as information, and the busy flag is left as it was.
            showMessageBox(this, QMessageBox::Information, QStringLiteral("错误"), msg);
            return;
        }
        if (m_account.login.switching)
            return;
        warn(this, msg);
        m_account.login.busy = false;
        return;
    }
    const QVariantList out = map.value("out").toList();
    if (out.isEmpty())
    {
        warn(this, msg);
        m_account.login.busy = false;
        // Ends the guest attempt, since on_public_slot does nothing while this flag is set. An
        // empty borrow-mode answer then falls back to the login by IP.
        m_account.login.ipUser = false;
        if (&request == &ServiceRequests::BorrowMode)
            requestIpLogin();
        return;
    }
    // The whole map goes along with the first entry because onBorrowModeAnswer also needs rc and
    // msg.
    answered(map, out.first().toMap());
}

void CLoginDialog::loginWithToken(const QByteArray &token)
{
    m_account.login.accessToken = token;
    requestBorrowMode(m_account.login.accessToken);
}

// Exchanges a token for the user's data. Unlike the calls of sendRequest, this one goes to the web
// site's address and carries the token in a header. A non-empty startUser names the user of a
// start parameter and decides later under which name the record is saved.
void CLoginDialog::requestBorrowMode(const QByteArray &token, const QString &startUser)
{
    // One borrow-mode request at a time: a second login while it runs must not start another.
    if (m_inlineRequest)
        return;
    // Released by the settled callback at the end of the call, which runs after a failure as well
    // as after an answer.
    m_inlineRequest = true;
    ServiceCall call =
        loginCall(ServiceRequests::BorrowMode, ReaderSettings::current().webSiteUrl(), QString(), QByteArray());
    call.headers.insert("Authorization", token);
    sendCall(
        call,
        [this, startUser](const QByteArray &answer) {
            readLoginAnswer(answer, ServiceRequests::BorrowMode,
                            [this, startUser](const QVariantMap &map, const QVariantMap &first) {
                                onBorrowModeAnswer(map, first, startUser);
                            });
        },
        [this] { m_inlineRequest = false; });
}

// Order matters in these branches: user data wins, then a customer list, and only then does the
// guest flag open the main window without user data. With a list the dialog stays open so that an
// institution can be chosen.
void CLoginDialog::onBorrowModeAnswer(const QVariantMap &answer, const QVariantMap &first, const QString &startUser)
{
    const QVariantMap value = first.value("value").toMap();
    bool enter = false;
    if (!value.isEmpty())
    {
        // A login from a start parameter has no typed account, so its record takes the name from
        // the parameter. Shared users and typed logins are saved with the content of the account
        // field.
        if (!startUser.isEmpty() && !m_account.login.isSharedUser())
            m_account.saveStartUser(value, startUser);
        else
            m_account.saveLoginUser(value, m_accountPage->typedAccount());
        emit signal_loginInfo(value);
        enter = true;
    }
    else if (answer.value("rc").toInt() == 0 && answer.value("msg").toString() == QStringLiteral("客户列表"))
    {
        m_institutionPage->onList(serializeJson(answer));
    }
    else if (m_account.login.ipUser)
    {
        enter = true;
    }
    else
    {
        warn(this, QStringLiteral("无法获得用户信息"));
        m_account.login.busy = false;
    }
    if (enter)
    {
        showMainWindowFor(m_account.login.accessToken);
        if (isVisible())
            hide();
        m_weChatPage->clear();
    }
}

// Announces the new session in a fixed order: pending command, shell, then account. Setting
// mainWindowShown also stops on_networkError_slot from bringing up the hidden dialog when a later
// borrow-mode request fails.
void CLoginDialog::showMainWindowFor(const QByteArray &token)
{
    emit signal_pendingCommand(true, QByteArray());
    emit signal_enterShell();
    m_account.login.mainWindowShown = true;
    emit signal_switchAccount(token, false);
}

// Opens the main window from a saved borrow-mode record, without asking the service.
void CLoginDialog::enterMainWindow(const QString &borrowModeJson, const QString &token)
{
    emit signal_loginInfo(parseJson(borrowModeJson).toMap());
    m_account.login.accessToken = token.toUtf8();
    showMainWindowFor(m_account.login.accessToken);
}

// Guest entry. Online, an existing token is exchanged for user data, while no token means entering
// with an empty one. Offline, a saved guest record is used if it was the last one, otherwise the
// shell opens without a token. A running login or guest attempt makes the click do nothing.
void CLoginDialog::on_public_slot()
{
    if (m_account.login.busy || m_account.login.ipUser)
        return;
    m_weChatPage->clear();
    // Must be set before the borrow-mode request, as onBorrowModeAnswer admits an answer without
    // user data only when it finds this flag.
    m_account.login.ipUser = true;
    if (m_account.login.online && !m_account.login.accessToken.isEmpty())
    {
        requestBorrowMode(m_account.login.accessToken);
        return;
    }
    if (m_account.login.online)
    {
        // A guest cannot download, so a waiting command keeps the dialog open and resets the flag,
        // which lets the button work again.
        if ((m_hasPendingCommand && m_hasPendingCommand()))
        {
            showTip(this, QStringLiteral("游客无法下载。"));
            m_account.login.ipUser = false;
        }
        else
        {
            emit signal_enterShell();
            m_account.login.mainWindowShown = true;
            hide();
        }
        emit signal_switchAccount(QByteArray(), true);
        return;
    }
    const LoginUser guest = m_account.sharedUser("IPUSER");
    if (!guest.username.isEmpty() && guest.last == 1)
    {
        enterMainWindow(guest.borrowmode, guest.token);
        return;
    }
    emit signal_enterShell();
    m_account.login.mainWindowShown = true;
    emit signal_switchAccount(QByteArray(), true);
    hide();
}

// Handles the parameter the reader was started with. If the web site is reachable, the parameter
// is passed on as a pending command and its token, if present, starts a login; without one the
// dialog appears. If not, the saved users are loaded and an offline login is tried.
void CLoginDialog::handleStartParameter(const QString &parameter)
{
    const QString token = startParameterToken(parameter);
    if (CHeartbeat::isReachable(QUrl(ReaderSettings::current().webSiteUrl()), 30000))
    {
        emit signal_pendingCommand(false, parameter.toUtf8());
        if (!token.isEmpty())
        {
            m_quietUpdate = false;
            m_account.login.online = true;
            m_account.login.accessToken = token.toUtf8();
            requestBorrowMode(m_account.login.accessToken, startParameterUser(parameter));
        }
        else
        {
            checkUpdate(true);
            show();
        }
        return;
    }
    m_accountPage->loadUsers(0);
    m_accountPage->loadUsers(1);
    // Has to precede login(), which reads this flag to choose between asking the service and
    // entering offline.
    m_account.login.online = false;
    if (!token.isEmpty())
    {
        // The service checks the token once it answers again; meanwhile the user the parameter names
        // reads the books on this machine when that user was the last one here. Another member's
        // books are not shown in their place: the dialog waits for the service.
        m_startToken = token.toUtf8();
        m_startUser = startParameterUser(parameter);
        const QString last = m_account.lastUser().username;
        if (!m_startUser.isEmpty() && !last.isEmpty() && m_startUser != last)
        {
            show();
            // Puts a name in the field that differs from the last user, so the login() below stops
            // with its offline message. With "bob" in the parameter and "ann" as last user, nobody
            // is logged in; with "ann" in both, login() goes on.
            m_accountPage->accountField()->setText(m_startUser);
        }
    }
    m_accountPage->login();
    inform(this, QStringLiteral("网络连接已中断，请联网后再下载"));
}

// Decides what a failed request means for the user and the online state. Needs m_failedRequest and
// m_failure to be set, as sendCall does before calling it.
void CLoginDialog::on_networkError_slot(QString title, QString text)
{
    const ServiceRequest &request = *m_failedRequest;
    const bool institutionsOrIp = &request == &ServiceRequests::Institutions || &request == &ServiceRequests::IpLogin;
    // Someone waits for this request: a login typed or clicked, or the login of the start parameter.
    bool awaited = m_account.login.busy;
    if (!isVisible())
    {
        if (text.contains("config.json"))
            showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                           QStringLiteral("您安装的已经是最新版本"));
        // Nothing is on screen while the login of the start parameter runs: when it fails, the dialog
        // comes up and says why, and offers the other ways in once the service answers again.
        if (&request != &ServiceRequests::BorrowMode || m_account.login.mainWindowShown ||
            (m_shellShown && m_shellShown()))
            return;
        awaited = true;
        m_quietUpdate = true;
        // A token the service never confirmed stands for nobody.
        m_account.login.accessToken.clear();
        show();
    }
    // No connection at all: a login button still disabled means the dialog was not usable yet, so
    // this is the moment to offer offline entry. Once onServiceUnreachable has enabled it,
    // repeated failures skip that step.
    if (text == QStringLiteral("网络无连接") || text == QStringLiteral("主机没有找到"))
    {
        if (awaited)
            tellFailure(true);
        if (!m_accountPage->loginButton()->isEnabled())
        {
            if (&request == &ServiceRequests::IpLogin && m_account.login.online)
            {
                m_institutionPage->requestList();
            }
            else
            {
                m_account.login.online = false;
                onServiceUnreachable();
            }
        }
        m_account.login.busy = false;
        m_account.login.ipUser = false;
        return;
    }
    FileLog::write("10014", QString("Login_method-%1_%2:%3").arg(request.code).arg(title, text).toUtf8());
    // A failed update check is logged but not shown, and it leaves busy and online untouched.
    if (&request == &ServiceRequests::UpdateDescription || text.contains("config.json"))
    {
        m_quietUpdate = true;
        return;
    }
    const QString authHost = QUrl(ReaderSettings::current().authServerUrl()).host();
    const QString hostNotFound = QString("Host %1 not found").arg(authHost);
    // A failed borrow-mode request counts as being offline, as does an unknown authentication
    // host, except for the institution list and the IP login.
    if (text.isEmpty() || &request == &ServiceRequests::BorrowMode || (!institutionsOrIp && text == hostNotFound))
        m_account.login.online = false;
    if (institutionsOrIp && !text.contains("Not Found"))
    {
        // Lets the IP login be tried again; a "Not Found" reply does not reopen it.
        m_ipLoginTried = false;
        if (!m_account.login.online)
            m_publicButton->setEnabled(true);
    }
    // Comes before tellFailure so that the request to close boxes cannot hit the new one.
    emit signal_closeMessageBoxes();
    tellFailure(awaited);
    m_account.login.busy = false;
}

void CLoginDialog::tellFailure(bool awaited)
{
    // The requests sent on every network report fail alike each time: one box says it until something
    // gets through, or until someone waits for an answer again.
    if (!awaited && m_failure == m_toldFailure)
        return;
    m_toldFailure = m_failure;
    showMessageBox(this, QMessageBox::Warning, QStringLiteral("警告"), NetworkFailures::message(m_failure));
}

void CLoginDialog::onServiceUnreachable()
{
    // Saved users are loaded only into empty fields with no institution list showing, so that
    // typed text is not overwritten.
    if (m_accountPage->isEmpty() && !m_institutionPage->showsList())
    {
        m_accountPage->loadUsers(0);
        m_accountPage->loadUsers(1);
    }
    m_accountPage->loginButton()->setEnabled(true);
    m_publicButton->setEnabled(true);
    if (m_account.institutions().isEmpty())
        m_institutionPage->showListFailed();
}

// Builds the JSON that loginCall attaches to each call as the "param" header. Only the Windows
// version and the program version vary; the other entries are fixed.
QByteArray CLoginDialog::clientDescription()
{
    QVariantMap description;
    description.insert("osv", windowsVersionText());
    description.insert("os", "Windows");
    description.insert("dt", "PC");
    description.insert("v", ReaderSettings::current().appVersion());
    description.insert("brand", "PC");
    description.insert("net", "PC");
    description.insert("from", "PC");
    return serializeJson(description);
}
