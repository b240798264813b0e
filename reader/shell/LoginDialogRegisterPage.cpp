/*
 * Leads the user through registration or password recovery in one frame laid over the login
 * dialog. m_kind says what is being done (0 registration, 1 recovery by phone, 2 recovery by
 * e-mail) and m_step how far it is (0 code, 1 new password, 2 password sent). The code step
 * obtains m_sid and m_code, the password step reuses the same two fields, and the success page
 * returns to the login by timer or click. Requests go through the host, whose answers move the
 * steps on.
 */
#include "reader/shell/LoginDialogRegisterPage.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/shell/LoginAccount.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/LoginPageWidgets.h"
#include "reader/shell/MyButton.h"
#include "reader/shell/ShellDialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

const char *const kRegFieldStyle = "QLineEdit{border:1px solid #ddd;background:white;border-radius:3px;"
                                   "font:14px '微软雅黑';}";
const char *const kIdleBar = "background:#e8e8e8;";

// Empties the frame and hides it: widgets made while it is hidden show with it.
void clearChildren(QWidget *frame)
{
    frame->hide();
    // Deletion is deferred, so the list does not change under the loop, and a button whose click
    // led here survives until its handler has returned.
    for (QObject *child : frame->children())
    {
        if (child->isWidgetType())
            static_cast<QWidget *>(child)->hide();
        child->deleteLater();
    }
    // The layout has to go immediately: a widget accepts no second layout while it still has one,
    // and the builders install theirs right after this.
    delete frame->layout();
}

} // namespace

LoginDialogRegisterPage::LoginDialogRegisterPage(LoginPageHost &host, LoginAccount &account, QObject *parent)
    : QObject(parent), m_host(host), m_account(account)
{
    m_returnTimer.setParent(this);
    connect(&m_returnTimer, &QTimer::timeout, this, &LoginDialogRegisterPage::onReturn);
}

// focus may be null, which leaves the focus where it is. Returning nothing lets the step methods
// leave with the message in one statement.
void LoginDialogRegisterPage::showMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                          QWidget *focus)
{
    showMessageBox(m_host.pageWindow(), icon, title, text);
    if (focus)
        focus->setFocus();
}

// Shows the message itself when the text fails, so callers simply stop on false. The test is for
// exactly 11 characters.
bool LoginDialogRegisterPage::checkPhone(const QString &text)
{
    if (text.isEmpty())
        showMessage(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("请输入手机号"), m_first);
    else if (text.size() != 11)
        showMessage(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("手机号格式不正确"), m_first);
    else
        return true;
    return false;
}

bool LoginDialogRegisterPage::checkEmail(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z\\d]+([-_.][A-Za-z\\d]+)*@+([A-Za-z\\d]+[-.])+[A-Za-z\\d]{2,4}$"));
    if (text.isEmpty())
        showMessage(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("请输入邮箱地址"), m_first);
    else if (!address.match(text).hasMatch())
        showMessage(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("邮箱地址有误，请重新输入"), m_first);
    else
        return true;
    return false;
}

// The frame is made once, as a child of the dialog's window, and reused by both builders; it stays
// hidden until a page is complete.
void LoginDialogRegisterPage::ensureFrame()
{
    if (m_frame)
        return;
    m_frame = new QFrame(m_host.pageWindow());
    m_frame->setGeometry(0, 187, 430, 243);
    m_frame->hide();
}

// Builds the code step for registration and recovery alike; the caller then hides what its case
// does not need and shows the frame. Starting from new widgets also drops the password echo and
// the texts that an earlier run left on the fields.
void LoginDialogRegisterPage::buildRegisterPage()
{
    ensureFrame();
    clearChildren(m_frame);
    m_first = new QLineEdit(m_frame);
    m_second = new QLineEdit(m_frame);
    for (QLineEdit *field : {m_first, m_second})
    {
        field->setFixedSize(260, 38);
        field->setStyleSheet(kRegFieldStyle);
        field->setTextMargins(10, 0, 0, 0);
    }
    m_first->setPlaceholderText(QStringLiteral("请输入手机号码"));
    // Connected from the beginning although this field holds a phone number or address at first;
    // onTextChange ignores it until the password step.
    connect(m_first, &QLineEdit::textChanged, this, &LoginDialogRegisterPage::onTextChange);
    m_second->setPlaceholderText(QStringLiteral("请输入验证码"));
    m_codeButton = new QPushButton(QStringLiteral("获取验证码"), m_second);
    m_codeButton->setFixedSize(58, 12);
    m_codeButton->setCursor(Qt::PointingHandCursor);
    m_codeButton->setFocusPolicy(Qt::NoFocus);
    m_codeButton->setStyleSheet("QPushButton{border:none;font:12px '微软雅黑';color:#ff584c;}"
                                "QPushButton:hover,QPushButton:pressed{color:#FF4B3D;}");
    // The button lies inside the code field: 260 - 10 - 58 puts it at x 192, ten pixels from the
    // right edge, and (38 - 12) / 2 centres it at y 13.
    m_codeButton->move(260 - 10 - 58, (38 - 12) / 2);
    m_second->setTextMargins(10, 0, m_codeButton->width() + 1, 0);
    connect(m_codeButton, &QPushButton::clicked, this, &LoginDialogRegisterPage::requestVerifyCode);

    auto *bars = new QHBoxLayout;
    bars->setSpacing(2);
    bars->addStretch();
    // These lists still point to labels that clearChildren has just given up, so they are emptied
    // before the new ones go in.
    m_strengthBars.clear();
    m_strengthCaptions.clear();
    for (const QString &caption : {QStringLiteral("弱"), QStringLiteral("中"), QStringLiteral("强")})
    {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *bar = new QLabel(m_frame);
        bar->setFixedSize(85, 4);
        bar->setStyleSheet(kIdleBar);
        auto *label = new QLabel(caption, m_frame);
        label->setStyleSheet("font:10px '微软雅黑';color:#666;");
        label->setAlignment(Qt::AlignCenter);
        // Hidden explicitly, so that showing the frame does not bring the bars up;
        // showPasswordStep does that.
        bar->hide();
        label->hide();
        column->addWidget(bar);
        column->addWidget(label);
        bars->addLayout(column);
        m_strengthBars.append(bar);
        m_strengthCaptions.append(label);
    }
    bars->addStretch();
    m_passwordHint = new QLabel(QStringLiteral("密码6-16位，由字母（区分大小写）、数字、符号组成"), m_frame);
    m_passwordHint->setFixedHeight(15);
    m_passwordHint->setStyleSheet("color:#ff584c;font:13px '微软雅黑';");
    m_passwordHint->hide();

    m_nextButton = new QPushButton(QStringLiteral("下一步"), m_frame);
    m_nextButton->setFixedSize(260, 38);
    m_nextButton->setFocusPolicy(Qt::NoFocus);
    m_nextButton->setStyleSheet("QPushButton{background:#ff584c;border-radius:3px;color:white;"
                                "font:14px '微软雅黑';}");
    connect(m_nextButton, &QPushButton::clicked, this, &LoginDialogRegisterPage::onNext);

    m_agreementBox = new QCheckBox(QStringLiteral("我已阅读并同意"), m_frame);
    m_agreementBox->setFocusPolicy(Qt::NoFocus);
    m_agreementBox->setStyleSheet(loginCheckBoxStyle() + "QCheckBox{font:14px '微软雅黑';}");
    m_agreementLink = new QPushButton(QStringLiteral("《用户注册协议》"), m_frame);
    m_agreementLink->setCursor(Qt::PointingHandCursor);
    m_agreementLink->setFocusPolicy(Qt::NoFocus);
    m_agreementLink->setStyleSheet("QPushButton{border:none;color:#ff584c;font:14px '微软雅黑';}");
    connect(m_agreementLink, &QPushButton::clicked, this, &LoginDialogRegisterPage::openAgreement);
    auto *agreement = new QHBoxLayout;
    agreement->setSpacing(0);
    agreement->addStretch();
    agreement->addWidget(m_agreementBox);
    agreement->addWidget(m_agreementLink);
    agreement->addStretch();

    m_loginLink =
        new CMyButton(QStringLiteral("<font color=#666>已有帐号，</font><font color=#ff584c>去登录-></font>"), m_frame);
    m_loginLink->setCursor(Qt::PointingHandCursor);
    m_loginLink->setStyleSheet("font:13px '微软雅黑';");
    // One link with two uses: onReturn goes to the login during registration, and switches between
    // phone and e-mail during recovery.
    connect(m_loginLink, &CMyButton::clicked, this, &LoginDialogRegisterPage::onReturn);
    m_backLink = new QPushButton(QStringLiteral("返回登录"), m_frame);
    m_backLink->setCursor(Qt::PointingHandCursor);
    m_backLink->setFocusPolicy(Qt::NoFocus);
    m_backLink->setStyleSheet("QPushButton{border:none;font:13px '微软雅黑';color:#ff584c;}"
                              "QPushButton:hover{color:#FF4B3D;}");
    // Recovery needs this separate way out, as onReturn would only switch the kind there.
    connect(m_backLink, &QPushButton::clicked, this, [this] {
        m_host.stopDragging();
        backToLogin();
    });
    m_separator = new QLabel("|", m_frame);
    m_separator->setStyleSheet("color:#ff584c;");
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    bottom->setContentsMargins(0, 0, 24, 0);
    bottom->addStretch();
    bottom->addWidget(m_backLink);
    bottom->addWidget(m_separator);
    bottom->addWidget(m_loginLink);

    auto *column = new QVBoxLayout(m_frame);
    column->setSpacing(0);
    column->setContentsMargins(0, 20, 0, 0);
    column->addWidget(m_first, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_second, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addLayout(bars);
    column->addWidget(m_passwordHint, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_nextButton, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addLayout(agreement);
    column->addSpacing(24);
    column->addLayout(bottom);
    column->addStretch();
}

void LoginDialogRegisterPage::buildSuccessPage()
{
    ensureFrame();
    clearChildren(m_frame);
    // The strength labels are gone with the old page; the empty lists make onTextChange return
    // early.
    m_strengthBars.clear();
    m_strengthCaptions.clear();
    auto *picture = new QLabel(m_frame);
    picture->setFixedSize(76, 76);
    picture->setStyleSheet("image: url(:/login/Resources/login/success.png);");
    m_successTitle = new QLabel(QStringLiteral("恭喜您，注册成功！"), m_frame);
    m_successTitle->setStyleSheet("font:23px '黑体';");
    // The two seconds named here are the 2000 ms that showSuccessPage gives the timer; change both
    // together.
    auto *text = new QLabel(QStringLiteral("<font color='#ff584c'>2S</font><font color='#000'>"
                                           "后自动跳转，如果没有跳转，请点击下面</font>"),
                            m_frame);
    text->setStyleSheet("font:14px '微软雅黑';");
    auto *now = new QPushButton(QStringLiteral("立即登录"), m_frame);
    now->setCursor(Qt::PointingHandCursor);
    now->setFocusPolicy(Qt::NoFocus);
    now->setStyleSheet("QPushButton{border:none;color:#ff584c;font:14px '微软雅黑';text-decoration:underline;}");
    connect(now, &QPushButton::clicked, this, &LoginDialogRegisterPage::onReturn);
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 30, 0, 40);
    column->setSpacing(0);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    column->addWidget(m_successTitle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(now, 0, Qt::AlignHCenter);
}

// Registration runs through the host's page modes 4 (code), 5 (password) and 3 (success); recovery
// uses 2 until the password is sent and 6 afterwards.
void LoginDialogRegisterPage::showRegistration()
{
    m_host.setPageMode(4);
    m_host.showLoginPage(false);
    // A code obtained in an earlier run must not count for this one.
    m_sid.clear();
    m_code.clear();
    buildRegisterPage();
    m_backLink->hide();
    m_separator->hide();
    m_kind = 0;
    m_step = 0;
    m_frame->show();
}

void LoginDialogRegisterPage::showRecovery()
{
    m_host.setPageMode(2);
    m_host.showLoginPage(false);
    m_sid.clear();
    m_code.clear();
    buildRegisterPage();
    // Recovery asks for no agreement. Hiding the box also switches off its test in
    // nextFromCodeStep.
    m_agreementLink->hide();
    m_agreementBox->hide();
    m_backLink->show();
    m_separator->show();
    m_loginLink->setText(QStringLiteral("<font color=#ff584c>选择邮箱找回-></font>"));
    m_kind = 1;
    m_step = 0;
    m_frame->show();
}

// The timer, the success page's link and the link that switches between phone and e-mail.
void LoginDialogRegisterPage::onReturn()
{
    m_host.stopDragging();
    // showSuccessPage has set the kind to 0 by the time its timer or link gets here, so a finished
    // recovery also ends at the login.
    if (m_kind == 0)
    {
        backToLogin();
        return;
    }
    const bool toEmail = m_kind == 1;
    m_loginLink->setText(toEmail ? QStringLiteral("<font color=#ff584c>选择手机找回-></font>")
                                 : QStringLiteral("<font color=#ff584c>选择邮箱找回-></font>"));
    m_first->clear();
    m_second->clear();
    m_first->setPlaceholderText(toEmail ? QStringLiteral("请输入邮箱地址") : QStringLiteral("请输入手机号"));
    m_second->setPlaceholderText(QStringLiteral("请输入验证码"));
    // Alternates between 1 and 2 and thereby decides which check and which request the next click
    // uses.
    m_kind = toEmail ? 2 : 1;
}

// Resets kind and step along with the view, so that the next page starts at the code step.
void LoginDialogRegisterPage::backToLogin()
{
    m_host.showLoginPage(true);
    if (m_frame)
        m_frame->hide();
    m_kind = 0;
    m_step = 0;
    // The timer repeats until stopped; without this it would keep bringing the user back to the
    // login.
    m_returnTimer.stop();
    m_host.setPageMode(0);
}

void LoginDialogRegisterPage::clearRegisterEdits()
{
    if (m_first)
        m_first->clear();
    if (m_second)
        m_second->clear();
}

void LoginDialogRegisterPage::requestVerifyCode()
{
    const QString text = m_first->text();
    // Kind 2 is checked as an address, the other kinds as a phone number; the check has already
    // told the user what is wrong.
    if (m_kind == 2 ? !checkEmail(text) : !checkPhone(text))
        return;
    m_second->setFocus();
    const QString number = QString::fromUtf8(CLoginDialog::percentEncode(text));
    QString path = "qvinter/appyzmmsg";
    QString body;
    if (m_kind == 2)
    {
        path = "qvinter/emailyzmmsg";
        body = QStringLiteral("email=%1&type=email_getPwd").arg(number);
    }
    else
    {
        // The body takes the encoded number, the sign key the typed text. Filling all three
        // markers in one call keeps a % sequence in a value from being read as a marker.
        body = QStringLiteral("tel=%1&type=%2&signkey=%3")
                   .arg(number, m_kind == 1 ? "yzm_getPwd" : "yzm_register", CLoginDialog::verifySignKey(text));
    }
    // The answer's sid and code are kept for nextFromCodeStep and for the later requests that send
    // them back.
    m_host.sendAndWait(ServiceRequests::VerifyCode, path, body, [this](const QVariantMap &, const QVariantMap &first) {
        m_sid = first.value("sid").toString();
        m_code = first.value("code").toString();
        showMessageBox(m_host.pageWindow(), QMessageBox::NoIcon, QStringLiteral("提示"),
                       QStringLiteral("短信已发送。"));
    });
}

// At step 2 neither branch applies, so a click while the password is being sent does not send it
// again.
void LoginDialogRegisterPage::onNext()
{
    if (m_step == 0)
        nextFromCodeStep();
    else if (m_step == 1)
        nextFromPasswordStep();
}

void LoginDialogRegisterPage::nextFromCodeStep()
{
    // Kept now, because the password step empties this field and uses it for the password, while
    // the later requests still need the account.
    m_uid = m_first->text();
    const QString typed = m_second->text();
    if (m_kind == 2 ? !checkEmail(m_uid) : !checkPhone(m_uid))
        return;
    const QString error = QStringLiteral("错误");
    // Both are empty until a request for a code has been answered.
    if (m_sid.isEmpty() && m_code.isEmpty())
        return showMessage(QMessageBox::Warning, error, QStringLiteral("请先获取验证码"), m_second);
    if (typed.isEmpty())
        return showMessage(QMessageBox::Warning, error, QStringLiteral("请输入获取的验证码"), m_second);
    if (typed != m_code)
        return showMessage(QMessageBox::Warning, error, QStringLiteral("输入的验证码错误"), m_second);
    // isVisibleTo asks whether the box was hidden within the frame, so recovery, which hides it,
    // skips the agreement.
    if (m_agreementBox->isVisibleTo(m_frame) && !m_agreementBox->isChecked())
        return showMessage(QMessageBox::Warning, error, QStringLiteral("阅读并同意用户协议"), m_agreementLink);
    // Registration goes straight to the password and sends the code with the final request;
    // recovery first has the service check the code and name the user.
    if (m_kind == 0)
    {
        m_host.setPageMode(5);
        showPasswordStep();
        return;
    }
    requestPasswordValidate(m_kind);
}

void LoginDialogRegisterPage::requestPasswordValidate(int kind)
{
    m_host.setPageMode(2);
    const QString path = "qvinter/getpwdvalidate";
    const QString body = QStringLiteral("uid=%1&yzmCode=%2&sid=%3&ccode=%4&appid=%5&type=%6")
                             .arg(QString::fromUtf8(CLoginDialog::percentEncode(m_uid)),
                                  QString::fromUtf8(CLoginDialog::percentEncode(m_code)),
                                  QString::fromUtf8(CLoginDialog::percentEncode(m_sid)))
                             .arg(m_account.currentInstitution().customerCode)
                             .arg(QString::fromLatin1(CLoginDialog::kAppId), kind == 1 ? "tel" : "email");
    FileLog::write("10108", (path + ": " + body).toUtf8());
    m_host.sendAndWait(ServiceRequests::RegisterStep, path, body,
                       [this](const QVariantMap &, const QVariantMap &first) {
                           // saveuser identifies the user by this value instead of the account.
                           // The password step opens only from this answer, so without one the
                           // user stays at the code step and can try again.
                           m_uruid = first.value("uruid").toString();
                           showPasswordStep();
                       });
}

// Turns the two fields of the code step into password and confirmation instead of building a new
// page. Only buildRegisterPage restores them, so every new run has to go through it.
void LoginDialogRegisterPage::showPasswordStep()
{
    m_host.pageWindow()->update();
    m_codeButton->hide();
    m_agreementBox->hide();
    m_loginLink->hide();
    m_agreementLink->hide();
    m_first->clear();
    m_first->setPlaceholderText(QStringLiteral("请输入密码"));
    m_first->setEchoMode(QLineEdit::Password);
    m_first->setFocus();
    m_second->clear();
    m_second->setPlaceholderText(QStringLiteral("请再次输入密码"));
    m_second->setEchoMode(QLineEdit::Password);
    for (QLabel *label : m_strengthBars + m_strengthCaptions)
        label->show();
    m_passwordHint->show();
    m_nextButton->setText(QStringLiteral("确　认"));
    m_separator->hide();
    // Set last, so that emptying the first field above does not reach the strength display; from
    // here on the next button leads to nextFromPasswordStep.
    m_step = 1;
}

void LoginDialogRegisterPage::nextFromPasswordStep()
{
    const QString password = m_first->text();
    const QString confirmation = m_second->text();
    const QString error = QStringLiteral("错误");
    if (confirmation.isEmpty())
        return showMessage(QMessageBox::Warning, error, QStringLiteral("请再次输入密码"), m_second);
    if (password.isEmpty())
        return showMessage(QMessageBox::Warning, error, QStringLiteral("请输入密码"), m_first);
    // The rules are tested before the two entries are compared, so a weak password is reported
    // first even when the confirmation differs.
    const QString rule = CLoginDialog::passwordRuleMessage(password);
    if (!rule.isEmpty())
        return showMessage(QMessageBox::Information, QStringLiteral("提示"), rule, nullptr);
    if (password != confirmation)
        return showMessage(QMessageBox::Warning, error, QStringLiteral("两次输入的密码不一致"), m_second);
    const QString secret = QString::fromUtf8(CLoginDialog::percentEncode(password));
    QString path;
    QString body;
    // Registration sends account, code and sid together with the password; recovery needs only the
    // user id that getpwdvalidate returned.
    if (m_kind == 0)
    {
        path = "qvinter/appregister";
        // All markers are filled in one call, so a sequence such as %21 in the encoded password is
        // not taken for a marker.
        body =
            QStringLiteral("uid=%1&pwd=%2&yzmCode=%3&sid=%4&regtype=tel&&appid=%5")
                .arg(QString::fromUtf8(CLoginDialog::percentEncode(m_uid)), secret,
                     QString::fromUtf8(CLoginDialog::percentEncode(m_code)),
                     QString::fromUtf8(CLoginDialog::percentEncode(m_sid)), QString::fromLatin1(CLoginDialog::kAppId));
    }
    else
    {
        path = "qvinter/saveuser";
        body = QStringLiteral("uruid=%1&pwd=%2").arg(QString::fromUtf8(CLoginDialog::percentEncode(m_uruid)), secret);
    }
    // The body carries the new password: only the path goes to the log.
    FileLog::write("10106", (path + ": ").toUtf8());
    // Set before the request: its answer, handled while the request runs, may start over at step 0.
    m_step = 2;
    m_host.sendAndWait(ServiceRequests::SetPassword, path, body,
                       [this](const QVariantMap &, const QVariantMap &) { showSuccessPage(); });
}

void LoginDialogRegisterPage::onTextChange(const QString &text)
{
    // Before the password step the text is no password, and without the three bars there is
    // nothing to colour.
    if (m_step != 1 || m_strengthBars.size() != 3)
        return;
    const int strength = text.isEmpty() ? 0 : CLoginDialog::checkPasswordStrength(text);
    // Each change starts from idle bars, so they go out again as the password gets weaker. A score
    // of 40 (abc123) lights one bar, 60 (Abcd12) two and 90 (Abc123!x) three.
    QStringList styles{kIdleBar, kIdleBar, kIdleBar};
    if (strength >= 30)
        styles[0] = "background:#f30";
    if (strength >= 60)
        styles[1] = "background:#099";
    if (strength >= 90)
        styles[2] = "background:#060";
    for (int i = 0; i < 3; ++i)
        m_strengthBars[i]->setStyleSheet(styles[i]);
    m_host.pageWindow()->update();
}

void LoginDialogRegisterPage::showSuccessPage()
{
    // Comes first, because it creates the title that the recovery branch rewrites.
    buildSuccessPage();
    if (m_kind == 1 || m_kind == 2)
    {
        m_host.setPageMode(6);
        m_successTitle->setText(QStringLiteral("密码已重置！"));
    }
    else
    {
        m_host.setPageMode(3);
    }
    m_step = 0;
    m_host.pageWindow()->update();
    // Reset only after the kind has chosen mode and title, and before the timer starts: onReturn
    // must find 0 to go to the login.
    m_kind = 0;
    m_frame->show();
    m_returnTimer.start(2000);
}

void LoginDialogRegisterPage::openAgreement()
{
    // The configured site supplies the host; its path is replaced and its query removed, so
    // neither ends up in the agreement's address.
    QUrl site(ReaderSettings::current().webSiteUrl());
    site.setScheme("http");
    site.setPath("/basedata/format/release/aspx/Agreement.htm");
    site.setQuery(QString());
    openUrlInBrowser(m_host.pageWindow(), site.toString());
}
