// Two members share one machine and one home folder: each sees and changes only the categories of
// their own, a switch of account leaves the first member's session stored nowhere, and the file that
// queues work while the service is away is readable by its user alone.

#include "reader/data/UserInfo.h"
#include "reader/shell/LoginDialog.h"
#include "reader/shell/OfflineQueue.h"
#include "reader/shell/OfflineQueueController.h"
#include "reader/shell/TitleBar.h"
#include "reader/view/ClassifyList.h"
#include "tests/reader/data/DataTestSupport.h"
#include "tests/reader/journeys/JourneyTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QFileInfo>
#include <QLabel>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace
{

class AccountSwitchJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        startService({qvbfBook("s1", QStringLiteral("山中夜读"))});
    }

    static ClassifyList *tree(MainWindow &window) { return window.shelfScreen().categories(); }

    static QStringList categoryNames(MainWindow &window)
    {
        QStringList names;
        QTreeWidgetItem *root = tree(window)->root();
        for (int index = 0; index < root->childCount(); ++index)
        {
            QWidget *hover = tree(window)->itemWidget(root->child(index), 0);
            const QLabel *label = hover ? hover->findChild<QLabel *>() : nullptr;
            names.append(label ? label->text() : root->child(index)->text(0));
        }
        return names;
    }

    // 切换帐号 on the title bar, then the account and the password typed into the dialog.
    void switchTo(MainWindow &window, const QString &account)
    {
        CLoginDialog &dialog = m_session->loginDialog();
        QPushButton *switchAccount = buttonWithText<QPushButton>(window.titleBar(), QStringLiteral("切换帐号"));
        ASSERT_NE(switchAccount, nullptr);
        QTest::mouseClick(switchAccount, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return dialog.isVisible() && !window.isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return dialog.loginButton()->isEnabled(); }));
        dialog.accountField()->clear();
        dialog.passwordField()->clear();
        QTest::keyClicks(dialog.accountField(), account);
        QTest::keyClicks(dialog.passwordField(), testsupport::kServicePassword);
        QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window.isVisible() && !dialog.isVisible(); }));
        window.requests().waitForRequests();
        QApplication::processEvents();
        window.requests().waitForRequests();
        QApplication::processEvents();
    }

    // The service's categories of a user.
    QStringList serviceCategories(const QString &userId) const
    {
        QFile file(m_dataFolder + "/state.json");
        const QJsonObject state =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        QStringList names;
        for (const QJsonValue &name :
             state.value("users").toObject().value(userId).toObject().value("categories").toArray())
            names.append(name.toString());
        return names;
    }

    // The owners book.xml names for each category.
    static QMap<QString, QString> storedCategoryOwners(const QString &shelfFile)
    {
        QDomDocument tree;
        EXPECT_TRUE(tree.setContent(datatest::writtenFileBytes(shelfFile)));
        QMap<QString, QString> owners;
        const QDomNodeList classifies = tree.elementsByTagName("classify");
        for (int index = 0; index < classifies.size(); ++index)
        {
            const QDomElement classify = classifies.at(index).toElement();
            owners.insert(classify.attribute("name"), classify.attribute("userid"));
        }
        return owners;
    }

    // The remembered users of info.dat that still hold the token.
    static int usersHoldingToken(const QByteArray &token)
    {
        UserInfo info;
        info.setFileName(DataFolder::current().userInfoFile());
        info.loadEncrypted();
        info.useDecrypted();
        EXPECT_EQ(info.load(), 0);
        int holding = 0;
        for (const UserInfo::Group &group : info.groups())
            for (const QDomNamedNodeMap &user : group.second)
                holding += attributeValue(user, "token") == QString::fromUtf8(token);
        return holding;
    }
};

TEST_F(AccountSwitchJourneyTest, EachMemberSeesTheirOwnCategoriesAndTheEndedSessionIsKeptNowhere)
{
    MainWindow &window = enterMachine("home");
    ASSERT_EQ(window.account().userId(), "u1");
    makeCategory(window, QStringLiteral("甲的札记"));
    ASSERT_EQ(categoryNames(window), QStringList({QStringLiteral("甲的札记")}));

    // While the service is away a move waits in the user's queue, readable by the user alone.
    m_session->loginDialog().on_networkState_slot(false);
    window.readingSide().bookRequests().sendBookMoves(QString(), QStringLiteral("书架"), {"s1"});
    const QString queueFile = m_session->offlineQueue().queueFile();
    ASSERT_FALSE(OfflineQueue::read(queueFile).isEmpty());
    EXPECT_EQ(QFileInfo(queueFile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                    QFile::WriteOther | QFile::ReadUser | QFile::WriteUser),
              QFile::ReadUser | QFile::WriteUser);
    m_session->loginDialog().on_networkState_slot(true);
    window.requests().waitForRequests();
    QApplication::processEvents();

    const QByteArray firstToken = window.account().token();
    ASSERT_FALSE(firstToken.isEmpty());
    ASSERT_EQ(usersHoldingToken(firstToken), 1);

    // The second member on the same machine sees none of the first member's categories.
    switchTo(window, testsupport::kSecondServiceUser);
    ASSERT_EQ(window.account().userId(), "u2");
    EXPECT_EQ(usersHoldingToken(firstToken), 0);
    EXPECT_TRUE(categoryNames(window).isEmpty()) << categoryNames(window).join('|').toStdString();
    EXPECT_FALSE(readertest::saveScreenshot(window, "account-switch-second-member").isEmpty());
    makeCategory(window, QStringLiteral("乙的书单"));
    EXPECT_EQ(categoryNames(window), QStringList({QStringLiteral("乙的书单")}));
    EXPECT_FALSE(serviceCategories("u2").contains(QStringLiteral("甲的札记")))
        << serviceCategories("u2").join('|').toStdString();

    const QMap<QString, QString> owners = storedCategoryOwners(window.shelf().fileName());
    EXPECT_EQ(owners.value(QStringLiteral("甲的札记")), "u1");
    EXPECT_EQ(owners.value(QStringLiteral("乙的书单")), "u2");

    // Back to the first member: their category again, not the second member's.
    switchTo(window, testsupport::kServiceUser);
    ASSERT_EQ(window.account().userId(), "u1");
    EXPECT_EQ(categoryNames(window), QStringList({QStringLiteral("甲的札记")}));
    EXPECT_FALSE(serviceCategories("u1").contains(QStringLiteral("乙的书单")));
}

} // namespace
