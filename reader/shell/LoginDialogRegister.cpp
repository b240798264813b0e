// Registration with a mobile number and password recovery by phone or e-mail: a code step (number or
// address and the code the service sends), a password step (the new password twice, with its strength
// shown), and a success page that returns to the login page after two seconds.
#include "reader/shell/LoginDialog.h"

#include "reader/net/PlatformClient.h"

#include "reader/data/FileLog.h"
#include "reader/shell/MyButton.h"
#include "reader/common/ReaderSettings.h"

#include <QCheckBox>
#include <QCryptographicHash>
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

const char *const kOfflineText = "网络连接已中断，请联网后再尝试";
const char *const kRegFieldStyle = "QLineEdit{border:1px solid #ddd;background:white;border-radius:3px;"
                                   "font:14px '微软雅黑';}";
const char *const kIdleBar = "background:#e8e8e8;";

// Empties the frame and hides it: widgets made while it is hidden show with it.
void clearChildren(QWidget *frame)
{
    frame->hide();
    for (QObject *child : frame->children())
    {
        if (child->isWidgetType())
            static_cast<QWidget *>(child)->hide();
        child->deleteLater();
    }
    delete frame->layout();
}

} // namespace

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

QString CLoginDialog::passwordRuleMessage(const QString &password)
{
    if (password.contains('\\') || password.contains(' '))
        return QStringLiteral("密码不能包含‘\\’或空格字符");
    if (password.size() < 6 || password.size() > 16)
        return QStringLiteral("密码长度在6-16位之间");
    if (checkPasswordStrength(password) <= 59)
        return QStringLiteral("密码强度必须达到中以上!");
    return {};
}

QString CLoginDialog::verifySignKey(const QString &number)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((number + QString::fromLatin1(kAppId)).toUtf8(), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
}

void CLoginDialog::showRegisterMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                                       QWidget *focus)
{
    showMessageBox(this, icon, title, text);
    if (focus)
        focus->setFocus();
}

bool CLoginDialog::checkPhone(const QString &text)
{
    if (text.isEmpty())
        showRegisterMessage(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("请输入手机号"), m_regFirst);
    else if (text.size() != 11)
        showRegisterMessage(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("手机号格式不正确"),
                            m_regFirst);
    else
        return true;
    return false;
}

bool CLoginDialog::checkEmail(const QString &text)
{
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z\\d]+([-_.][A-Za-z\\d]+)*@+([A-Za-z\\d]+[-.])+[A-Za-z\\d]{2,4}$"));
    if (text.isEmpty())
        showRegisterMessage(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("请输入邮箱地址"), m_regFirst);
    else if (!address.match(text).hasMatch())
        showRegisterMessage(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("邮箱地址有误，请重新输入"),
                            m_regFirst);
    else
        return true;
    return false;
}

void CLoginDialog::ensurePageFrame()
{
    if (m_pageFrame)
        return;
    m_pageFrame = new QFrame(this);
    m_pageFrame->setGeometry(0, 187, 430, 243);
    m_pageFrame->hide();
}

void CLoginDialog::buildRegisterPage()
{
    ensurePageFrame();
    clearChildren(m_pageFrame);
    m_regFirst = new QLineEdit(m_pageFrame);
    m_regSecond = new QLineEdit(m_pageFrame);
    for (QLineEdit *field : {m_regFirst, m_regSecond})
    {
        field->setFixedSize(260, 38);
        field->setStyleSheet(kRegFieldStyle);
        field->setTextMargins(10, 0, 0, 0);
    }
    m_regFirst->setPlaceholderText(QStringLiteral("请输入手机号码"));
    connect(m_regFirst, &QLineEdit::textChanged, this, &CLoginDialog::on_regTextChange_slot);
    m_regSecond->setPlaceholderText(QStringLiteral("请输入验证码"));
    m_codeButton = new QPushButton(QStringLiteral("获取验证码"), m_regSecond);
    m_codeButton->setFixedSize(58, 12);
    m_codeButton->setCursor(Qt::PointingHandCursor);
    m_codeButton->setFocusPolicy(Qt::NoFocus);
    m_codeButton->setStyleSheet("QPushButton{border:none;font:12px '微软雅黑';color:#ff584c;}"
                                "QPushButton:hover,QPushButton:pressed{color:#FF4B3D;}");
    m_codeButton->move(260 - 10 - 58, (38 - 12) / 2);
    m_regSecond->setTextMargins(10, 0, m_codeButton->width() + 1, 0);
    connect(m_codeButton, &QPushButton::clicked, this, &CLoginDialog::on_getAuth_slot);

    auto *bars = new QHBoxLayout;
    bars->setSpacing(2);
    bars->addStretch();
    m_strengthBars.clear();
    m_strengthCaptions.clear();
    for (const QString &caption : {QStringLiteral("弱"), QStringLiteral("中"), QStringLiteral("强")})
    {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *bar = new QLabel(m_pageFrame);
        bar->setFixedSize(85, 4);
        bar->setStyleSheet(kIdleBar);
        auto *label = new QLabel(caption, m_pageFrame);
        label->setStyleSheet("font:10px '微软雅黑';color:#666;");
        label->setAlignment(Qt::AlignCenter);
        bar->hide();
        label->hide();
        column->addWidget(bar);
        column->addWidget(label);
        bars->addLayout(column);
        m_strengthBars.append(bar);
        m_strengthCaptions.append(label);
    }
    bars->addStretch();
    m_passwordHint = new QLabel(QStringLiteral("密码6-16位，由字母（区分大小写）、数字、符号组成"), m_pageFrame);
    m_passwordHint->setFixedHeight(15);
    m_passwordHint->setStyleSheet("color:#ff584c;font:13px '微软雅黑';");
    m_passwordHint->hide();

    m_nextButton = new QPushButton(QStringLiteral("下一步"), m_pageFrame);
    m_nextButton->setFixedSize(260, 38);
    m_nextButton->setFocusPolicy(Qt::NoFocus);
    m_nextButton->setStyleSheet("QPushButton{background:#ff584c;border-radius:3px;color:white;"
                                "font:14px '微软雅黑';}");
    connect(m_nextButton, &QPushButton::clicked, this, &CLoginDialog::on_regnext_slot);

    m_agreementBox = new QCheckBox(QStringLiteral("我已阅读并同意"), m_pageFrame);
    m_agreementBox->setFocusPolicy(Qt::NoFocus);
    m_agreementBox->setStyleSheet(m_rememberBox->styleSheet() + "QCheckBox{font:14px '微软雅黑';}");
    m_agreementLink = new QPushButton(QStringLiteral("《用户注册协议》"), m_pageFrame);
    m_agreementLink->setCursor(Qt::PointingHandCursor);
    m_agreementLink->setFocusPolicy(Qt::NoFocus);
    m_agreementLink->setStyleSheet("QPushButton{border:none;color:#ff584c;font:14px '微软雅黑';}");
    connect(m_agreementLink, &QPushButton::clicked, this, &CLoginDialog::on_argreement_slot);
    auto *agreement = new QHBoxLayout;
    agreement->setSpacing(0);
    agreement->addStretch();
    agreement->addWidget(m_agreementBox);
    agreement->addWidget(m_agreementLink);
    agreement->addStretch();

    m_loginLink = new CMyButton(QStringLiteral("<font color=#666>已有帐号，</font><font color=#ff584c>去登录-></font>"),
                                m_pageFrame);
    m_loginLink->setCursor(Qt::PointingHandCursor);
    m_loginLink->setStyleSheet("font:13px '微软雅黑';");
    connect(m_loginLink, &CMyButton::clicked, this, &CLoginDialog::on_return_slot);
    m_backLink = new QPushButton(QStringLiteral("返回登录"), m_pageFrame);
    m_backLink->setCursor(Qt::PointingHandCursor);
    m_backLink->setFocusPolicy(Qt::NoFocus);
    m_backLink->setStyleSheet("QPushButton{border:none;font:13px '微软雅黑';color:#ff584c;}"
                              "QPushButton:hover{color:#FF4B3D;}");
    connect(m_backLink, &QPushButton::clicked, this, &CLoginDialog::on_return_slot);
    m_separator = new QLabel("|", m_pageFrame);
    m_separator->setStyleSheet("color:#ff584c;");
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    bottom->setContentsMargins(0, 0, 24, 0);
    bottom->addStretch();
    bottom->addWidget(m_backLink);
    bottom->addWidget(m_separator);
    bottom->addWidget(m_loginLink);

    auto *column = new QVBoxLayout(m_pageFrame);
    column->setSpacing(0);
    column->setContentsMargins(0, 20, 0, 0);
    column->addWidget(m_regFirst, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_regSecond, 0, Qt::AlignHCenter);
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

void CLoginDialog::buildSuccessPage()
{
    ensurePageFrame();
    clearChildren(m_pageFrame);
    m_strengthBars.clear();
    m_strengthCaptions.clear();
    auto *picture = new QLabel(m_pageFrame);
    picture->setFixedSize(76, 76);
    picture->setStyleSheet("image: url(:/login/Resources/login/success.png);");
    m_successTitle = new QLabel(QStringLiteral("恭喜您，注册成功！"), m_pageFrame);
    m_successTitle->setStyleSheet("font:23px '黑体';");
    auto *text = new QLabel(QStringLiteral("<font color='#ff584c'>2S</font><font color='#000'>"
                                           "后自动跳转，如果没有跳转，请点击下面</font>"),
                            m_pageFrame);
    text->setStyleSheet("font:14px '微软雅黑';");
    auto *now = new QPushButton(QStringLiteral("立即登录"), m_pageFrame);
    now->setCursor(Qt::PointingHandCursor);
    now->setFocusPolicy(Qt::NoFocus);
    now->setStyleSheet("QPushButton{border:none;color:#ff584c;font:14px '微软雅黑';text-decoration:underline;}");
    connect(now, &QPushButton::clicked, this, &CLoginDialog::on_return_slot);
    auto *column = new QVBoxLayout(m_pageFrame);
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

void CLoginDialog::on_reg_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    m_pageMode = 4;
    update();
    m_loginPage->hide();
    m_regSid.clear();
    m_regCode.clear();
    buildRegisterPage();
    m_backLink->hide();
    m_separator->hide();
    m_regKind = 0;
    m_regStep = 0;
    m_pageFrame->show();
}

void CLoginDialog::on_pwd_slot()
{
    if (!m_account.login.online)
    {
        showMessageBox(this, QMessageBox::Information, QStringLiteral("提示"), QString::fromUtf8(kOfflineText));
        return;
    }
    m_pageMode = 2;
    update();
    m_loginPage->hide();
    m_regSid.clear();
    m_regCode.clear();
    buildRegisterPage();
    m_agreementLink->hide();
    m_agreementBox->hide();
    m_backLink->show();
    m_separator->show();
    m_loginLink->setText(QStringLiteral("<font color=#ff584c>选择邮箱找回-></font>"));
    m_regKind = 1;
    m_regStep = 0;
    m_pageFrame->show();
}

void CLoginDialog::on_return_slot()
{
    m_dragging = false;
    auto *button = qobject_cast<QPushButton *>(sender());
    if ((button && button->text() == QStringLiteral("返回登录")) || m_regKind == 0)
    {
        backToLogin();
        return;
    }
    const bool toEmail = m_regKind == 1;
    m_loginLink->setText(toEmail ? QStringLiteral("<font color=#ff584c>选择手机找回-></font>")
                                 : QStringLiteral("<font color=#ff584c>选择邮箱找回-></font>"));
    m_regFirst->clear();
    m_regSecond->clear();
    m_regFirst->setPlaceholderText(toEmail ? QStringLiteral("请输入邮箱地址") : QStringLiteral("请输入手机号"));
    m_regSecond->setPlaceholderText(QStringLiteral("请输入验证码"));
    m_regKind = toEmail ? 2 : 1;
}

void CLoginDialog::backToLogin()
{
    m_accountEdit->clear();
    m_passwordEdit->clear();
    m_rememberBox->setChecked(false);
    m_autoBox->setChecked(false);
    if (m_pageFrame)
        m_pageFrame->hide();
    m_loginPage->show();
    m_regKind = 0;
    m_regStep = 0;
    m_pageMode = 0;
    m_returnTimer.stop();
    update();
}

void CLoginDialog::clearRegisterEdits()
{
    if (m_regFirst)
        m_regFirst->clear();
    if (m_regSecond)
        m_regSecond->clear();
}

void CLoginDialog::on_getAuth_slot()
{
    requestVerifyCode();
}

void CLoginDialog::requestVerifyCode()
{
    const QString text = m_regFirst->text();
    if (m_regKind == 2 ? !checkEmail(text) : !checkPhone(text))
        return;
    m_regSecond->setFocus();
    const QString number = QString::fromUtf8(percentEncode(text));
    QString path = "qvinter/appyzmmsg";
    QString body;
    if (m_regKind == 2)
    {
        path = "qvinter/emailyzmmsg";
        body = QStringLiteral("email=%1&type=email_getPwd").arg(number);
    }
    else
    {
        body = QStringLiteral("tel=%1&type=%2&signkey=%3")
                   .arg(number, m_regKind == 1 ? "yzm_getPwd" : "yzm_register", verifySignKey(text));
    }
    sendLoginRequest(ServiceRequests::VerifyCode, path, body, [this](const QVariantMap &, const QVariantMap &first) {
        m_regSid = first.value("sid").toString();
        m_regCode = first.value("code").toString();
        showMessageBox(this, QMessageBox::NoIcon, QStringLiteral("提示"), QStringLiteral("短信已发送。"));
    });
    // A registration step shows its outcome before the click that asked for it returns.
    m_client->waitForIdle(30000);
}

void CLoginDialog::on_regnext_slot()
{
    if (m_regStep == 0)
        nextFromCodeStep();
    else if (m_regStep == 1)
        nextFromPasswordStep();
}

void CLoginDialog::nextFromCodeStep()
{
    m_regUid = m_regFirst->text();
    const QString typed = m_regSecond->text();
    if (m_regKind == 2 ? !checkEmail(m_regUid) : !checkPhone(m_regUid))
        return;
    const QString error = QStringLiteral("错误");
    if (m_regSid.isEmpty() && m_regCode.isEmpty())
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("请先获取验证码"), m_regSecond);
    if (typed.isEmpty())
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("请输入获取的验证码"), m_regSecond);
    if (typed != m_regCode)
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("输入的验证码错误"), m_regSecond);
    if (m_agreementBox->isVisibleTo(m_pageFrame) && !m_agreementBox->isChecked())
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("阅读并同意用户协议"), m_agreementLink);
    if (m_regKind == 0)
    {
        m_pageMode = 5;
        showPasswordStep();
        return;
    }
    requestPasswordValidate(m_regKind);
}

void CLoginDialog::requestPasswordValidate(int kind)
{
    m_pageMode = 2;
    const QString path = "qvinter/getpwdvalidate";
    const QString body =
        QStringLiteral("uid=%1&yzmCode=%2&sid=%3&ccode=%4&appid=%5&type=%6")
            .arg(QString::fromUtf8(percentEncode(m_regUid)), QString::fromUtf8(percentEncode(m_regCode)),
                 QString::fromUtf8(percentEncode(m_regSid)))
            .arg(m_account.currentInstitution().customerCode)
            .arg(QString::fromLatin1(kAppId), kind == 1 ? "tel" : "email");
    FileLog::write("10108", (path + ": " + body).toUtf8());
    sendLoginRequest(ServiceRequests::RegisterStep, path, body, [this](const QVariantMap &, const QVariantMap &first) {
        m_regUruid = first.value("uruid").toString();
        showPasswordStep();
    });
    // A registration step shows its outcome before the click that asked for it returns.
    m_client->waitForIdle(30000);
}

void CLoginDialog::showPasswordStep()
{
    update();
    m_codeButton->hide();
    m_agreementBox->hide();
    m_loginLink->hide();
    m_agreementLink->hide();
    m_regFirst->clear();
    m_regFirst->setPlaceholderText(QStringLiteral("请输入密码"));
    m_regFirst->setEchoMode(QLineEdit::Password);
    m_regFirst->setFocus();
    m_regSecond->clear();
    m_regSecond->setPlaceholderText(QStringLiteral("请再次输入密码"));
    m_regSecond->setEchoMode(QLineEdit::Password);
    for (QLabel *label : m_strengthBars + m_strengthCaptions)
        label->show();
    m_passwordHint->show();
    m_nextButton->setText(QStringLiteral("确　认"));
    m_separator->hide();
    m_regStep = 1;
}

void CLoginDialog::nextFromPasswordStep()
{
    const QString password = m_regFirst->text();
    const QString confirmation = m_regSecond->text();
    const QString error = QStringLiteral("错误");
    if (confirmation.isEmpty())
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("请再次输入密码"), m_regSecond);
    if (password.isEmpty())
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("请输入密码"), m_regFirst);
    const QString rule = passwordRuleMessage(password);
    if (!rule.isEmpty())
        return showRegisterMessage(QMessageBox::Information, QStringLiteral("提示"), rule, nullptr);
    if (password != confirmation)
        return showRegisterMessage(QMessageBox::Warning, error, QStringLiteral("两次输入的密码不一致"), m_regSecond);
    const QString secret = QString::fromUtf8(percentEncode(password));
    QString path;
    QString body;
    if (m_regKind == 0)
    {
        path = "qvinter/appregister";
        body = QStringLiteral("uid=%1&pwd=%2&yzmCode=%3&sid=%4&regtype=tel&&appid=%5")
                   .arg(QString::fromUtf8(percentEncode(m_regUid)), secret, QString::fromUtf8(percentEncode(m_regCode)),
                        QString::fromUtf8(percentEncode(m_regSid)), QString::fromLatin1(kAppId));
    }
    else
    {
        path = "qvinter/saveuser";
        body = QStringLiteral("uruid=%1&pwd=%2").arg(QString::fromUtf8(percentEncode(m_regUruid)), secret);
    }
    // The body carries the new password: only the path goes to the log.
    FileLog::write("10106", (path + ": ").toUtf8());
    // Set before the request: its answer, handled while the request runs, may start over at step 0.
    m_regStep = 2;
    sendLoginRequest(ServiceRequests::SetPassword, path, body,
                     [this](const QVariantMap &, const QVariantMap &) { showSuccessPage(); });
    // A registration step shows its outcome before the click that asked for it returns.
    m_client->waitForIdle(30000);
}

void CLoginDialog::on_regTextChange_slot(QString text)
{
    if (m_regStep != 1 || m_strengthBars.size() != 3)
        return;
    const int strength = text.isEmpty() ? 0 : checkPasswordStrength(text);
    QStringList styles{kIdleBar, kIdleBar, kIdleBar};
    if (strength >= 30)
        styles[0] = "background:#f30";
    if (strength >= 60)
        styles[1] = "background:#099";
    if (strength >= 90)
        styles[2] = "background:#060";
    for (int i = 0; i < 3; ++i)
        m_strengthBars[i]->setStyleSheet(styles[i]);
    update();
}

void CLoginDialog::showSuccessPage()
{
    buildSuccessPage();
    if (m_regKind == 1 || m_regKind == 2)
    {
        m_pageMode = 6;
        m_successTitle->setText(QStringLiteral("密码已重置！"));
    }
    else
    {
        m_pageMode = 3;
    }
    m_regStep = 0;
    update();
    m_regKind = 0;
    m_pageFrame->show();
    m_returnTimer.start(2000);
}

void CLoginDialog::on_argreement_slot()
{
    QUrl site(ReaderSettings::current().webSiteUrl());
    site.setScheme("http");
    site.setPath("/basedata/format/release/aspx/Agreement.htm");
    site.setQuery(QString());
    openUrlInBrowser(this, site.toString());
}
