// The registration and password-recovery page as the login dialog holds it: the dialog's side of the
// page (switching to it, what the page asks of the dialog) and the plain rules the page checks by.
#include "reader/shell/LoginDialog.h"

#include "reader/net/PlatformClient.h"
#include "reader/shell/LoginDialogRegisterPage.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFrame>
#include <QLineEdit>

namespace
{

const char *const kOfflineText = "网络连接已中断，请联网后再尝试";

} // namespace

// Length gives up to 40 points, and the kinds of characters up to 60: digits and lower case 10
// each, upper case and symbols 20 each. So abc123 scores 20 + 10 + 10 = 40, and Abc123!x scores 30
// + 60 = 90. A kind counts once, however often it occurs.
int CLoginDialog::checkPasswordStrength(const QString &text)
{
    const qsizetype n = text.size();
    int score = n <= 3 ? 0 : n <= 5 ? 10 : n <= 7 ? 20 : n <= 11 ? 30 : 40;
    bool digit = false, lower = false, upper = false, symbol = false;
    for (const QChar c : text)
    {
        const char16_t u = c.unicode();
        digit |= u >= '0' && u <= '9';
        lower |= u >= 'a' && u <= 'z';
        upper |= u >= 'A' && u <= 'Z';
        symbol |= (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 93 && u <= 96) || (u >= 123 && u <= 126);
    }
    score += (digit ? 10 : 0) + (lower ? 10 : 0) + (upper ? 20 : 0) + (symbol ? 20 : 0);
    return std::clamp(score, 0, 100);
}

// Returns the message for the first broken rule, or an empty string when the password passes; the
// order of the tests decides which message the user sees.
QString CLoginDialog::passwordRuleMessage(const QString &password)
{
    if (password.contains('\\') || password.contains(' '))
        return QStringLiteral("密码不能包含‘\\’或空格字符");
    if (password.size() < 6 || password.size() > 16)
        return QStringLiteral("密码长度在6-16位之间");
    // At least 60 is needed, the score that also lights the second strength bar. Abcd12 just
    // reaches it with 20 + 10 + 10 + 20, while abc123 stops at 40.
    if (checkPasswordStrength(password) <= 59)
        return QStringLiteral("密码强度必须达到中以上!");
    return {};
}

// Hashes the number as typed, followed by the application id, into 32 upper-case hex digits. The
// caller must pass the text before percent-encoding.
QString CLoginDialog::verifySignKey(const QString &number)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((number + QString::fromLatin1(kAppId)).toUtf8(), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
}

// The page is made on first use and belongs to the dialog, so later calls return the same one with
// its state.
LoginDialogRegisterPage &CLoginDialog::registerPage()
{
    if (!m_registerPage)
        m_registerPage = new LoginDialogRegisterPage(*this, m_account, this);
    return *m_registerPage;
}

QFrame *CLoginDialog::pageFrame() const
{
    // Asking for the frame must not create the page, so callers get null until registration or
    // recovery has been opened.
    return m_registerPage ? m_registerPage->pageFrame() : nullptr;
}

void CLoginDialog::on_reg_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    registerPage().showRegistration();
}

void CLoginDialog::on_pwd_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    registerPage().showRecovery();
}

QWidget *CLoginDialog::pageWindow()
{
    return this;
}

void CLoginDialog::send(const ServiceRequest &request, const QString &path, const QString &body,
                        LoginAnswered answered)
{
    sendLoginRequest(request, path, body, std::move(answered));
}

void CLoginDialog::sendPlain(const ServiceRequest &request, const QString &path, const QString &body,
                             PlainAnswered answered)
{
    sendRequest(request, path, body, std::move(answered));
}

// The answer can be handled before this returns, so a caller has to set whatever state the handler
// relies on before the call.
void CLoginDialog::sendAndWait(const ServiceRequest &request, const QString &path, const QString &body,
                               LoginAnswered answered)
{
    sendLoginRequest(request, path, body, std::move(answered));
    // A registration step shows its outcome before the click that asked for it returns.
    m_client->waitForIdle(30000);
}

void CLoginDialog::setPageMode(int mode)
{
    m_pageMode = mode;
    update();
}

void CLoginDialog::showLoginPage(bool shown)
{
    if (!shown)
    {
        m_loginPage->hide();
        return;
    }
    // The account fields are emptied on the way back, so nothing typed before the detour remains.
    m_accountPage->clear();
    m_loginPage->show();
}

void CLoginDialog::stopDragging()
{
    m_dragging = false;
}

