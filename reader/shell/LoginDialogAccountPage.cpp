/*
 * Runs the account part of the login dialog: the fields, the saved users behind them and the step
 * from typed data to a login request. login() checks the input and passes it to requestLogin,
 * which either sends it through the host or, when offline, emits offlineEntry. A token in the
 * answer goes back to the host, which continues the login. Changing the account text clears the
 * password and both check boxes, so code that fills the form must set the account first.
 */
#include "reader/shell/LoginDialogAccountPage.h"

#include "reader/data/FileLog.h"
#include "reader/shell/LoginAccount.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/LoginPageWidgets.h"
#include "reader/shell/PopupClickThrough.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/view/CompleterLook.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>

namespace
{

const char *const kLoginButtonStyle = "QPushButton{background:#ff584c;border-radius:3px;color:white;"
                                      "font:16px \"黑体\";}";

// One row per institution, matched by libID. A null password keeps the placeholder the password
// field already has.
struct Placeholders
{
    const char *libID;
    const char *account;
    const char *password;
};

// Institutions whose readers know their accounts by other names.
const Placeholders kSpecialPlaceholders[] = {
    {"sso-unified", "统一身份认证帐号", nullptr},
    {"card-or-id", "读者证号/身份证号", nullptr},
    {"staff-student", "教工请用教工号/学生请用学生证号", "默认密码47474747"},
};

} // namespace

// Builds the widgets inside the given frame, while the completer and its model belong to this
// object. The host and the account are held by reference and must outlive the page.
LoginDialogAccountPage::LoginDialogAccountPage(LoginPageHost &host, LoginAccount &account, QWidget *frame,
                                               QObject *parent)
    : QObject(parent), m_host(host), m_account(account)
{
    m_accountEdit = makeLoginField(QStringLiteral("手机号/邮箱/用户名"), frame);
    connect(m_accountEdit, &QLineEdit::textChanged, this, &LoginDialogAccountPage::onAccountEdited);
    m_accountModel = new QStringListModel(this);
    m_accountCompleter = new QCompleter(m_accountModel, this);
    // Typing "ann" also offers a saved "Ann".
    m_accountCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_accountEdit->setCompleter(m_accountCompleter);
    styleCompleter(m_accountCompleter);
    new PopupClickThrough(m_accountCompleter->popup(), m_accountEdit);
    connect(m_accountCompleter, QOverload<const QString &>::of(&QCompleter::activated), this,
            &LoginDialogAccountPage::onUserChosen);
    m_registerButton = makeLoginLink(QStringLiteral("立即注册"), LoginLinkLook::Action, frame);
    m_registerButton->setFixedSize(52, 13);
    // This link, the recovery link and the login button start disabled and wait for setEnabled;
    // the dialog also enables the login button itself when the service is unreachable.
    m_registerButton->setEnabled(false);

    m_passwordEdit = makeLoginField(QStringLiteral("请输入密码"), frame);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_recoveryButton = makeLoginLink(QStringLiteral("找回密码"), LoginLinkLook::Action, frame);
    m_recoveryButton->setFixedSize(52, 13);
    m_recoveryButton->setEnabled(false);

    m_rememberBox = new QCheckBox(QStringLiteral("记住密码"), frame);
    m_rememberBox->setFocusPolicy(Qt::NoFocus);
    m_rememberBox->setStyleSheet(loginCheckBoxStyle());
    connect(m_rememberBox, &QCheckBox::stateChanged, this, &LoginDialogAccountPage::onRememberChanged);
    m_autoBox = new QCheckBox(QStringLiteral("自动登录"), frame);
    m_autoBox->setFocusPolicy(Qt::NoFocus);
    m_autoBox->setStyleSheet(loginCheckBoxStyle());
    connect(m_autoBox, &QCheckBox::stateChanged, this, &LoginDialogAccountPage::onAutoLoginChanged);

    m_loginButton = new QPushButton(QStringLiteral("登　录"), frame);
    m_loginButton->setFixedSize(258, 36);
    m_loginButton->setDefault(true);
    m_loginButton->setFocusPolicy(Qt::NoFocus);
    m_loginButton->setEnabled(false);
    m_loginButton->setStyleSheet(kLoginButtonStyle);
    connect(m_loginButton, &QPushButton::clicked, this, &LoginDialogAccountPage::login);
    // Enter goes through the button's click(), which does nothing while the button is disabled, so
    // the keyboard cannot start a login earlier than the mouse.
    connect(m_passwordEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click, Qt::UniqueConnection);
}

// Online, both fields must be filled. Offline, only an empty name or the name of the last user
// passes: with "ann" as last user, "bob" gets a message and no login.
void LoginDialogAccountPage::login()
{
    const bool remember = m_rememberBox->isChecked();
    const bool autoLogin = m_autoBox->isChecked();
    const QString account = m_accountEdit->text();
    const QString password = m_passwordEdit->text();
    QWidget *window = m_host.pageWindow();
    if (m_account.login.online)
    {
        if (account.isEmpty())
        {
            showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请输入用户名！"));
            m_accountEdit->setFocus();
            return;
        }
        if (password.isEmpty())
        {
            showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("请输入密码！"));
            m_passwordEdit->setFocus();
            return;
        }
        // Saved before the service has answered, so the record exists even if the login is then
        // refused. It keeps the text as typed, whereas the request below uses trimmed text.
        m_account.storeAccountUser(account, password, remember, autoLogin);
    }
    else if (!account.isEmpty() && account != m_account.lastUser().username)
    {
        showMessageBox(window, QMessageBox::Information, QStringLiteral("提示"),
                       QStringLiteral("网络连接已中断，只允许断网前最后登录的用户浏览！"));
        return;
    }
    requestLogin(QString::fromLatin1(CLoginDialog::percentEncode(account.trimmed())),
                 QString::fromLatin1(CLoginDialog::percentEncode(password.trimmed())));
}

// Both arguments must already be percent-encoded, because they are joined into the form body
// unchanged. A call during a running login or guest attempt sends nothing, but still ends the
// switching state.
void LoginDialogAccountPage::requestLogin(const QString &uid, const QString &pwd)
{
    m_account.login.switching = false;
    if (m_account.login.busy || m_account.login.ipUser)
        return;
    // Blocks a second login until this one ends. The dialog clears the flag when it reports a
    // refusal or a network failure.
    m_account.login.busy = true;
    if (!m_account.login.online)
    {
        emit offlineEntry();
        return;
    }
    const QString path = "qvinter/applogin";
    m_host.send(ServiceRequests::AccountLogin, path,
                "uid=" + uid + "&pwd=" + pwd +
                    QString("&ccode=%1&appid=%2&openid=%3")
                        .arg(m_account.currentInstitution().customerCode)
                        .arg(CLoginDialog::kAppId,
                             QString::fromLatin1(CLoginDialog::percentEncode(m_account.login.weChatOpenId))),
                [this](const QVariantMap &, const QVariantMap &first) {
                    m_host.loginWithToken(first.value("jwt").toString().toUtf8());
                });
    // The body holds the password: only the path is logged.
    FileLog::write("10102", path.toUtf8());
}

// Fills the form with the last user of a group, or leaves it alone if the group has none. When two
// groups are loaded in turn, a remembered user of the later one replaces the earlier.
void LoginDialogAccountPage::loadUsers(int group)
{
    if (!m_account.takeLastUserOf(group))
        return;
    const LoginUser &record = m_account.lastUser();
    if (record.remember != 0)
    {
        // Account before password, and the check box last: a changed account text triggers
        // onAccountEdited, which would wipe whatever was set earlier.
        m_accountEdit->setText(record.username);
        m_passwordEdit->setText(record.password);
    }
    m_rememberBox->setChecked(record.remember != 0);
}

// Fills the form from the saved users and feeds their names to the completer. listUsers() returns
// the index of the user to show, or a negative number when there is none. The automatic login
// needs the caller's consent, the user's own setting and no account switch in progress.
void LoginDialogAccountPage::fillUsers(bool autoLogin)
{
    const int remembered = m_account.listUsers();
    if (remembered >= 0)
    {
        const LoginUser record = m_account.users().at(remembered);
        m_accountEdit->setText(record.username);
        m_passwordEdit->setText(record.password);
        m_rememberBox->setChecked(true);
        if (record.autoLogin != 0 && !m_account.login.switching)
        {
            m_autoBox->setChecked(true);
            if (autoLogin)
                login();
        }
    }
    if (!m_account.userNames().isEmpty())
        m_accountModel->setStringList(m_account.userNames());
}

// Readies the form for another login. Offline, the remembered user stays filled in, as only the
// last user may enter. Online, the fields are emptied for a new name, and changing the account
// text unticks both boxes too.
void LoginDialogAccountPage::prepareRelogin()
{
    fillUsers(true);
    if (m_account.login.online)
    {
        m_accountEdit->clear();
        m_accountEdit->setFocus();
        m_passwordEdit->clear();
    }
    m_account.login.forgetUser();
}

// The links and the hint text go together: with links the field asks for a phone number, mail
// address or user name, without them for a library card number.
void LoginDialogAccountPage::showAccountLogin(bool withLinks)
{
    m_registerButton->setVisible(withLinks);
    m_recoveryButton->setVisible(withLinks);
    m_rememberBox->show();
    m_autoBox->show();
    m_accountEdit->setEnabled(true);
    m_passwordEdit->setEnabled(true);
    m_accountEdit->setPlaceholderText(withLinks ? QStringLiteral("手机号/邮箱/用户名")
                                                : QStringLiteral("借阅证号/一卡通号"));
}

// Call this after showAccountLogin, which would otherwise put its general hint over the
// institution's own. An institution not in the table changes nothing.
void LoginDialogAccountPage::applyInstitutionPlaceholders()
{
    for (const Placeholders &special : kSpecialPlaceholders)
    {
        if (m_account.currentInstitution().libID != QLatin1String(special.libID))
            continue;
        m_accountEdit->setPlaceholderText(QString::fromUtf8(special.account));
        // A null pointer would turn into an empty string and erase the existing hint.
        if (special.password)
            m_passwordEdit->setPlaceholderText(QString::fromUtf8(special.password));
    }
}

// Affects only the buttons; the text fields stay editable.
void LoginDialogAccountPage::setEnabled(bool enabled)
{
    m_loginButton->setEnabled(enabled);
    m_registerButton->setEnabled(enabled);
    m_recoveryButton->setEnabled(enabled);
}

void LoginDialogAccountPage::clear()
{
    m_accountEdit->clear();
    m_passwordEdit->clear();
    // Unticked explicitly, because clearing an account field that is already empty sends no change
    // signal.
    m_rememberBox->setChecked(false);
    m_autoBox->setChecked(false);
}

void LoginDialogAccountPage::focusAccountField()
{
    m_accountEdit->setFocus();
}

// Returns the text untrimmed; the dialog saves the logged-in user with it.
QString LoginDialogAccountPage::typedAccount() const
{
    return m_accountEdit->text();
}

// True only when both fields are empty, so a password alone counts as input worth keeping.
bool LoginDialogAccountPage::isEmpty() const
{
    return m_accountEdit->text().isEmpty() && m_passwordEdit->text().isEmpty();
}

bool LoginDialogAccountPage::autoLoginChosen() const
{
    return m_autoBox->isChecked();
}

void LoginDialogAccountPage::onUserChosen(const QString &name)
{
    // An account taken from the list under the field: the password comes next, typed over any
    // remembered one. The list hands the focus back to the account field as it closes, so the password
    // field takes it again afterwards.
    focusPasswordField();
    QTimer::singleShot(0, this, [this] { focusPasswordField(); });
    const LoginUser *record = m_account.listedUser(name);
    // An unknown name or a user who is not remembered has no password to fill in, so only the
    // focus moves.
    if (!record || record->remember == 0)
        return;
    // Set ahead of the password and the boxes, since a change here clears all three.
    m_accountEdit->setText(name);
    m_passwordEdit->setText(record->password);
    m_autoBox->setChecked(record->autoLogin != 0);
    m_rememberBox->setChecked(record->remember != 0);
}

void LoginDialogAccountPage::focusPasswordField()
{
    m_passwordEdit->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first key typed replaces a remembered password.
    m_passwordEdit->selectAll();
}

// Together with onAutoLoginChanged this keeps one rule: automatic login implies a remembered
// password. Unticking "remember" drops automatic login, and ticking automatic login turns
// "remember" on. The two slots do not call each other endlessly, as each acts only when the other
// box breaks the rule.
void LoginDialogAccountPage::onRememberChanged()
{
    if (!m_rememberBox->isChecked() && m_autoBox->isChecked())
        m_autoBox->setChecked(false);
}

void LoginDialogAccountPage::onAutoLoginChanged()
{
    if (m_autoBox->isChecked() && !m_rememberBox->isChecked())
        m_rememberBox->setChecked(true);
}

// Keeps a password from staying beside another name: turning a remembered "ann" into "anna"
// empties the password and unticks both boxes. It also runs when code sets a different text, not
// only on typing.
void LoginDialogAccountPage::onAccountEdited()
{
    m_rememberBox->setChecked(false);
    m_autoBox->setChecked(false);
    m_passwordEdit->clear();
}
