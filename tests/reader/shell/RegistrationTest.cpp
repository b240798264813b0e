// Registration and password recovery in the login dialog: the checks of each step, the password rules
// and strength, and both tasks end to end against the stand-in service.
#include "reader/shell/MyButton.h"
#include "tests/reader/shell/ShellServiceTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QCheckBox>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

using readertest::ShellServiceTest;

class RegistrationTest : public ShellServiceTest
{
protected:
    // Bodies of the logged requests whose path is exactly this prefix plus name, in the order of
    // the log. A test can thus check both how often a request was sent and what it held.
    QStringList loggedBodies(const QString &name) const
    {
        QStringList bodies;
        for (const QJsonObject &request : m_service.LoggedRequests())
            if (request.value("path").toString() == "/uniauth/qvinter/" + name)
                bodies.append(request.value("body").toString());
        return bodies;
    }
};

TEST(PasswordRulesTest, Strength)
{
    // The score grows with length and with the mix of characters. At eight characters, a capital
    // lifts "abcd1234" from 50 to 70, and a "!" in place of the last digit lifts that to 90.
    // Twelve equal letters also reach 50, so length alone earns points.
    const QList<QPair<QString, int>> cases{{"", 0},
                                           {"abc", 10},
                                           {"abcd", 20},
                                           {"abcdef", 30},
                                           {"abcd1234", 50},
                                           {"Abcd1234", 70},
                                           {"Abcd123!", 90},
                                           {"Abcdefgh1234!x", 100},
                                           {"aaaaaaaaaaaa", 50}};
    for (const auto &[text, strength] : cases)
        EXPECT_EQ(CLoginDialog::checkPasswordStrength(text), strength) << text.toStdString();
}

TEST(PasswordRulesTest, RulesInTheirOrder)
{
    // An empty message means the password is accepted. "abcd1234" scores 50 and is refused as too
    // weak, while "Abcd1234" scores 70 and passes, so the limit lies between the two. The length
    // range includes its upper end: 16 characters pass and 17 do not.
    const QList<QPair<QString, QString>> cases{
        {"Abcd1234", ""},
        {"abcd1234", QStringLiteral("密码强度必须达到中以上!")},
        {"Abc 1234", QStringLiteral("密码不能包含‘\\’或空格字符")},
        {"Abc\\1234", QStringLiteral("密码不能包含‘\\’或空格字符")},
        {"Ab1!x", QStringLiteral("密码长度在6-16位之间")},
        {"Abcdefgh12345678x", QStringLiteral("密码长度在6-16位之间")},
        {"Abcdefgh12345678", ""},
    };
    for (const auto &[password, message] : cases)
        EXPECT_EQ(CLoginDialog::passwordRuleMessage(password), message) << password.toStdString();
}

TEST(PasswordRulesTest, TheSignKeyIsAnUpperCaseDigest)
{
    const QString key = CLoginDialog::verifySignKey("13800138000");
    // Checks the form of the key and that it changes with the number, here by one digit; the
    // digest itself is not compared with a fixed value.
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key, key.toUpper());
    EXPECT_NE(key, CLoginDialog::verifySignKey("13800138001"));
}

TEST_F(RegistrationTest, TheCodeStepChecksBeforeAnythingIsSent)
{
    CLoginDialog dialog;
    // Without this the page would not open, and the register fields used below would not be there.
    dialog.setOnline(true);
    dialog.on_reg_slot();
    ASSERT_TRUE(dialog.registerPage().registerNextButton());
    // Ten digits stop at the phone check. The eleven digits below get past it and stop at the next
    // one, because no code was requested.
    dialog.registerPage().registerFirstField()->setText("1380013800");
    dialog.registerPage().registerNextButton()->click();
    dialog.registerPage().registerFirstField()->setText("13800138000");
    dialog.registerPage().registerNextButton()->click();
    // The whole list is compared, so the order of the two messages counts and any further prompt
    // would fail the test. The step stays 0.
    EXPECT_EQ(prompter().texts(), (QStringList{QStringLiteral("手机号格式不正确"), QStringLiteral("请先获取验证码")}));
    EXPECT_EQ(dialog.registerPage().registerStep(), 0);
}

TEST_F(RegistrationTest, RecoverySwitchesBetweenPhoneAndEmailWithoutTheAgreement)
{
    CLoginDialog dialog;
    dialog.setOnline(true);
    dialog.on_pwd_slot();
    // Kind 1 is recovery by phone and kind 2 recovery by email.
    EXPECT_EQ(dialog.registerPage().registerKind(), 1);
    // The dialog is never shown here, so isVisible() would be false in any case. isVisibleTo asks
    // whether the box would appear if the page frame did.
    EXPECT_FALSE(dialog.registerPage().agreementBox()->isVisibleTo(dialog.pageFrame()));
    // On the recovery page this link switches the kind: the first click leads to email, the second
    // one further down back to phone.
    dialog.registerPage().registerLoginLink()->clicked();
    EXPECT_EQ(dialog.registerPage().registerKind(), 2);
    EXPECT_EQ(dialog.registerPage().registerFirstField()->placeholderText(), QStringLiteral("请输入邮箱地址"));
    // The doubled @ makes the address invalid, so asking for a code ends in a message.
    dialog.registerPage().registerFirstField()->setText("reader@@example");
    dialog.registerPage().registerCodeButton()->click();
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("邮箱地址有误，请重新输入"));
    dialog.registerPage().registerLoginLink()->clicked();
    EXPECT_EQ(dialog.registerPage().registerKind(), 1);
}

TEST_F(RegistrationTest, OfflineNeitherPageOpens)
{
    CLoginDialog dialog;
    dialog.setOnline(false);
    dialog.on_reg_slot();
    dialog.on_pwd_slot();
    // No page frame exists until one of the pages opens, and each refused attempt brings up one
    // prompt, hence the two below.
    EXPECT_EQ(dialog.pageFrame(), nullptr);
    EXPECT_EQ(prompter().texts().size(), 2);
}

TEST_F(RegistrationTest, ARegistrationEndToEnd)
{
    startService();
    auto session = readySession();
    session->loginDialog().on_reg_slot();
    EXPECT_FALSE(readertest::saveScreenshot(session->loginDialog(), "registration-code-step").isEmpty());
    session->loginDialog().registerPage().registerFirstField()->setText("13912345678");
    session->loginDialog().registerPage().registerCodeButton()->click();
    // Tested without a wait, so the answer has to be handled by the time click() returns. It is an
    // ASSERT because the steps below need the code that came with it.
    ASSERT_TRUE(prompter().texts().contains(QStringLiteral("短信已发送。")));
    // A wrong code comes first, to show that the page stays on this step and can be corrected.
    session->loginDialog().registerPage().registerSecondField()->setText("000000x");
    session->loginDialog().registerPage().registerNextButton()->click();
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("输入的验证码错误"));
    // The test has no phone to read the message on, so it takes the code from the page.
    session->loginDialog().registerPage().registerSecondField()->setText(
        session->loginDialog().registerPage().receivedCode());
    session->loginDialog().registerPage().registerNextButton()->click();
    // The right code gets past the code check, and only then does the missing agreement stop the
    // step. The two are tested in that order.
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("阅读并同意用户协议"));
    session->loginDialog().registerPage().agreementBox()->setChecked(true);
    session->loginDialog().registerPage().registerNextButton()->click();
    // Step 1 reuses the same widgets: the first field now takes the password and the second its
    // repetition, and the next button confirms.
    ASSERT_EQ(session->loginDialog().registerPage().registerStep(), 1);
    EXPECT_EQ(session->loginDialog().registerPage().registerNextButton()->text(), QStringLiteral("确　认"));
    EXPECT_FALSE(readertest::saveScreenshot(session->loginDialog(), "registration-password-step").isEmpty());

    session->loginDialog().registerPage().registerFirstField()->setText("Abcd1234");
    // "Abcd1234" scores 70, which colours the bar at index 1 and leaves the one at index 2 grey.
    EXPECT_EQ(session->loginDialog().registerPage().strengthBars().at(1)->styleSheet(), "background:#099");
    EXPECT_EQ(session->loginDialog().registerPage().strengthBars().at(2)->styleSheet(), "background:#e8e8e8;");
    // The password itself satisfies the rules, so the message can only come from the differing
    // repetition.
    session->loginDialog().registerPage().registerSecondField()->setText("Abcd1235");
    session->loginDialog().registerPage().registerNextButton()->click();
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("两次输入的密码不一致"));
    session->loginDialog().registerPage().registerSecondField()->setText("Abcd1234");
    session->loginDialog().registerPage().registerNextButton()->click();
    // Mode 3 is the success page. The step is already back at 0 for the next use.
    EXPECT_EQ(session->loginDialog().pageMode(), 3);
    EXPECT_EQ(session->loginDialog().registerPage().registerStep(), 0);
    EXPECT_FALSE(readertest::saveScreenshot(session->loginDialog(), "registration-success").isEmpty());

    const QStringList codes = loggedBodies("appyzmmsg");
    // One request only: neither the wrong code nor the missing agreement may have asked for
    // another message.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_TRUE(codes.first().contains("type=yzm_register"));
    // The key must be the one computed from the number typed in, which ties the request to that
    // phone.
    EXPECT_TRUE(codes.first().contains("signkey=" + CLoginDialog::verifySignKey("13912345678")));
    const QStringList registrations = loggedBodies("appregister");
    ASSERT_EQ(registrations.size(), 1);
    // The log holds the password as ***, so this shows that the field was sent but not what it
    // contained.
    EXPECT_TRUE(registrations.first().contains("pwd=***")) << registrations.first().toStdString();

    // The success page goes back to the login page by itself.
    ASSERT_TRUE(waitUntil([&] { return !session->loginDialog().pageFrame()->isVisible(); }, 5000));
    // Mode 0 is the login page. It is checked after the wait because the page changes on its own,
    // with no click from the test.
    EXPECT_EQ(session->loginDialog().pageMode(), 0);
}

TEST_F(RegistrationTest, ARecoveryByPhoneEndToEnd)
{
    startService();
    auto session = readySession();
    session->loginDialog().on_pwd_slot();
    session->loginDialog().registerPage().registerFirstField()->setText("13800138000");
    session->loginDialog().registerPage().registerCodeButton()->click();
    // The code is needed for the second field below, so the test ends here if none arrived.
    ASSERT_FALSE(session->loginDialog().registerPage().receivedCode().isEmpty());
    session->loginDialog().registerPage().registerSecondField()->setText(
        session->loginDialog().registerPage().receivedCode());
    // Unlike in a registration, no agreement has to be ticked: the right code leads straight to
    // step 1.
    session->loginDialog().registerPage().registerNextButton()->click();
    ASSERT_EQ(session->loginDialog().registerPage().registerStep(), 1);
    // Eight characters with a capital, small letters, digits and a sign, so the password rules do
    // not get in the way.
    session->loginDialog().registerPage().registerFirstField()->setText("Xyz9876!");
    session->loginDialog().registerPage().registerSecondField()->setText("Xyz9876!");
    session->loginDialog().registerPage().registerNextButton()->click();
    // Mode 6 is where a finished recovery ends, as mode 3 is for a registration.
    EXPECT_EQ(session->loginDialog().pageMode(), 6);
    // Each request is expected once. The phone route is named by type=tel, and the message request
    // carries yzm_getPwd where a registration sends yzm_register, so the two tasks stay apart at
    // the service.
    ASSERT_EQ(loggedBodies("getpwdvalidate").size(), 1);
    EXPECT_TRUE(loggedBodies("getpwdvalidate").first().contains("type=tel"));
    EXPECT_TRUE(loggedBodies("appyzmmsg").first().contains("type=yzm_getPwd"));
    ASSERT_EQ(loggedBodies("saveuser").size(), 1);
}

} // namespace
