// A member who asked the reader to remember the password switches the account and logs in again: the
// login dialog comes back in the middle of the screen, the remembered user is offered under the
// account field, and a click into the password field puts the password there, never into the account.

#include "reader/shell/TitleBar.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QScreen>

#include <gtest/gtest.h>

namespace
{

class LoginJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startService({qvbfBook("l1", QStringLiteral("山中夜读"))});
    }
};

TEST_F(LoginJourneyTest, ARememberedUserLogsInAgainWithThePasswordInThePasswordField)
{
    const QString root = QString::fromStdString(WorkPath("machine"));
    DataFolder::install(DataFolder(root + "/data", root + "/state", readertest::programFolder()));
    m_session = readySession();
    CLoginDialog &dialog = m_session->loginDialog();
    QTest::keyClicks(dialog.accountField(), testsupport::kServiceUser);
    QTest::keyClicks(dialog.passwordField(), testsupport::kServicePassword);
    dialog.rememberBox()->click();
    ASSERT_TRUE(dialog.rememberBox()->isChecked());
    QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
    MainWindow &window = m_session->mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    window.requests().waitForRequests();

    // 切换帐号: the dialog is back, in the middle of the screen.
    QPushButton *switchAccount = buttonWithText<QPushButton>(window.titleBar(), QStringLiteral("切换帐号"));
    ASSERT_NE(switchAccount, nullptr);
    QTest::mouseClick(switchAccount, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.isVisible() && !window.isVisible(); }));
    const QPoint middle = dialog.screen()->availableGeometry().center();
    EXPECT_LE((dialog.frameGeometry().center() - middle).manhattanLength(), 2)
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
    EXPECT_TRUE(dialog.rememberedNames().contains(testsupport::kServiceUser));

    // The account typed again: the remembered user is offered in a list below the field.
    dialog.accountField()->clear();
    dialog.passwordField()->clear();
    dialog.accountField()->setFocus();
    QTest::keyClicks(dialog.accountField(), testsupport::kServiceUser);
    QAbstractItemView *offered = dialog.accountField()->completer()->popup();
    ASSERT_TRUE(waitUntil([&] { return offered->isVisible(); }));
    EXPECT_FALSE(readertest::saveScreenshot(dialog, "login-journey-remembered").isEmpty());

    // A click where the password field is reaches the open list first, as every click does while it
    // shows: the list's entry where the list covers the field, the list itself elsewhere.
    const QPoint password = dialog.passwordField()->mapToGlobal(dialog.passwordField()->rect().center());
    QWidget *entries = offered->viewport();
    const bool covered = entries->rect().contains(entries->mapFromGlobal(password));
    QWidget *hit = covered ? entries : static_cast<QWidget *>(offered);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFromGlobal(password));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(offered->isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.passwordField());
    QTest::keyClicks(dialog.focusWidget(), testsupport::kServicePassword);
    EXPECT_EQ(dialog.accountField()->text(), testsupport::kServiceUser);
    EXPECT_EQ(dialog.passwordField()->text(), testsupport::kServicePassword);

    QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && !dialog.isVisible(); }));
    EXPECT_EQ(window.account().userId(), "u1");
}

} // namespace
