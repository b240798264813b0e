/*
 * Checks how AccountController turns the service's login answer and a session token into the
 * current user, and how it announces changes. The first group calls its static rules directly with
 * hand-made maps and tokens. The second works on a controller object, where switchAccount sets
 * token and user, setLoginInfo adds mode and guest state, and logOut ends the session; the
 * signals, the account snapshot and the book folder must then agree with those steps.
 */
#include "reader/data/Json.h"
#include "reader/shell/AccountController.h"
#include "tests/reader/support/ReaderTest.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

// Puts the claims into the middle of three dot-separated parts, as in a JWT. That form wants the
// URL variant of base64 without trailing equals signs. The outer parts are fixed, so two tokens
// differ in their claims alone.
QByteArray tokenWith(const QVariantMap &claims)
{
    return "e30." +
           serializeJson(claims).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".sig";
}

TEST(AccountControllerRulesTest, LoginInformationFromTheService)
{
    // The coin values sit one map deeper than the rest, and the guest state is not a value of its
    // own but follows from usertype and type together.
    const LoginInfo info = AccountController::loginInfoFrom(
        {{"mode", "borrow"}, {"oldinterfaceurl", "http://old/"}, {"usertype", 3}, {"type", 3}, {"pinstruid", "i7"},
         {"pdaEnable", true}, {"pcweburl", "http://pc"}, {"coin", QVariantMap{{"coinEnable", true}, {"sum", 40}, {"used", 5}}}});
    EXPECT_EQ(info.mode, "borrow");
    EXPECT_EQ(info.oldInterfaceUrl, "http://old/");
    EXPECT_TRUE(AccountController::isGuest(info));
    EXPECT_EQ(info.institutionId, "i7");
    EXPECT_TRUE(info.pdaEnabled);
    EXPECT_EQ(info.pcWebUrl, "http://pc");
    EXPECT_TRUE(info.coinEnabled);
    EXPECT_EQ(info.coinSum, 40);
    EXPECT_EQ(info.coinsUsed, 5);
}

TEST(AccountControllerRulesTest, GuestOnlyWhenBothTypesSayGuest)
{
    // A 3 in both places makes a guest; a 3 in just one of them, as in 3/1 or 1/3, does not.
    const struct
    {
        int userType;
        int type;
        bool guest;
    } cases[] = {{3, 3, true}, {3, 1, false}, {1, 3, false}, {0, 0, false}};
    for (const auto &c : cases)
        EXPECT_EQ(AccountController::isGuest(AccountController::loginInfoFrom({{"usertype", c.userType}, {"type", c.type}})),
                  c.guest)
            << c.userType << "/" << c.type;
}

TEST(AccountControllerRulesTest, ServiceBaseFollowsTheOlderInterface)
{
    // An empty older address falls back to the site plus "/ebookapisso". Otherwise the older
    // address wins and loses its trailing slash, so that paths can be appended with one slash of
    // their own.
    const struct
    {
        const char *oldInterface;
        const char *base;
    } cases[] = {{"", "http://site/ebookapisso"}, {"http://old/api/", "http://old/api"}, {"http://old/api", "http://old/api"}};
    for (const auto &c : cases)
    {
        LoginInfo info;
        info.oldInterfaceUrl = c.oldInterface;
        EXPECT_EQ(AccountController::serviceBaseFor(info, "http://site"), c.base) << c.oldInterface;
    }
}

TEST(AccountControllerRulesTest, IdentityOfAToken)
{
    AccountController::Identity identity;
    // Without an "nm" claim the login name from "uid" serves as the user name.
    ASSERT_TRUE(AccountController::identityOf(
        tokenWith({{"cusid", "c1"}, {"uid", "login1"}, {"uruid", "u1"}, {"tel", "123"}}), identity));
    EXPECT_EQ(identity.customerId, "c1");
    EXPECT_EQ(identity.userName, "login1");
    EXPECT_EQ(identity.userId, "u1");
    EXPECT_EQ(identity.telephone, "123");
    // Where both claims are present, "nm" wins over "uid".
    ASSERT_TRUE(AccountController::identityOf(tokenWith({{"nm", QStringLiteral("读者")}, {"uid", "login1"}}), identity));
    EXPECT_EQ(identity.userName, QStringLiteral("读者"));
    // Text that is not in token form is turned down and leaves the identity as it was, so the name
    // from the call before is still there.
    EXPECT_FALSE(AccountController::identityOf("session-token", identity));
    EXPECT_EQ(identity.userName, QStringLiteral("读者"));
}

class AccountControllerTest : public readertest::ReaderTest
{
};

TEST_F(AccountControllerTest, EveryChangeIsAnnouncedWithTheUserAndWhetherAGuest)
{
    AccountController account;
    // Attached before the first change, since the count below must cover all four calls.
    QSignalSpy announced(&account, &AccountController::signal_account);
    const QByteArray token = tokenWith({{"uruid", "u1"}, {"nm", "n1"}});
    account.switchAccount(token);
    account.setLoginInfo({{"usertype", 3}, {"type", 3}, {"mode", "borrow"}});
    account.logOut();
    account.switchAccount(QByteArray());
    ASSERT_EQ(announced.size(), 4);
    // One row for each call above. Logging out clears the token and the guest state but still
    // names u1; switching to an empty token clears the user as well.
    const struct
    {
        QByteArray token;
        const char *userId;
        bool guest;
    } expected[] = {{token, "u1", false}, {token, "u1", true}, {QByteArray(), "u1", false}, {QByteArray(), "", false}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(announced.at(i).at(0).toByteArray(), expected[i].token) << i;
        EXPECT_EQ(announced.at(i).at(1).toString(), expected[i].userId) << i;
        EXPECT_EQ(announced.at(i).at(2).toBool(), expected[i].guest) << i;
    }
    EXPECT_TRUE(account.loginInfo().mode.isEmpty());
    // Without login information the type is -1, which keeps "not known" apart from a 0 sent by the
    // service.
    EXPECT_EQ(account.loginInfo().userType, -1);
}

TEST_F(AccountControllerTest, ASwitchIsAnnouncedAfterTheAccountWithWhetherTheBooksAreShownAfresh)
{
    AccountController account;
    QStringList order;
    QObject::connect(&account, &AccountController::signal_account, [&] { order << "account"; });
    QObject::connect(&account, &AccountController::signal_switched,
                     [&](bool reload) { order << (reload ? "switched, reload" : "switched"); });
    account.switchAccount(tokenWith({{"uruid", "u1"}, {"nm", "n1"}}));
    account.switchAccount(QByteArray(), true);
    account.setLoginInfo({{"mode", "borrow"}});
    // Each switch gives two signals, the account first, so a listener to the second already finds
    // the new user. New login information gives just the account signal. The reload flag is false
    // unless the caller asks for it.
    EXPECT_EQ(order, (QStringList{"account", "switched", "account", "switched, reload", "account"}));
}

TEST_F(AccountControllerTest, TheUserAndTheBorrowModeAsTheLoginSetThem)
{
    AccountController account;
    account.switchAccount(tokenWith({{"uruid", "u1"}, {"nm", "n1"}}));
    EXPECT_EQ(account.userId(), "u1");
    EXPECT_EQ(account.userName(), "n1");
    EXPECT_FALSE(account.isBorrowMode());
    account.setLoginInfo({{"mode", "borrow"}});
    EXPECT_TRUE(account.isBorrowMode());
    // The borrow mode belongs to the login information and goes with it, while the user's id
    // stays.
    account.logOut();
    EXPECT_FALSE(account.isBorrowMode());
    EXPECT_EQ(account.userId(), "u1");
}

TEST_F(AccountControllerTest, OnlineAsTheProbeFindsAndOfflineWithoutOne)
{
    AccountController account;
    // Without a probe the controller counts as offline.
    EXPECT_FALSE(account.isOnline());
    EXPECT_FALSE(account.account().online);
    bool reachable = true;
    // The lambda reads the variable by reference, so changing it below shows that the probe is
    // asked anew and its first result is not kept.
    account.setOnlineProbe([&] { return reachable; });
    EXPECT_TRUE(account.isOnline());
    EXPECT_TRUE(account.account().online);
    reachable = false;
    EXPECT_FALSE(account.isOnline());
    EXPECT_FALSE(account.account().online);
}

TEST_F(AccountControllerTest, TheReaderAsTheWindowsPartsSeeIt)
{
    AccountController account;
    const QByteArray token = tokenWith({{"uruid", "u1"}, {"nm", "n1"}, {"tel", "123"}});
    account.switchAccount(token);
    // No user types are given here, so the reader is not a guest and the telephone from the token
    // is shown.
    account.setLoginInfo({{"pinstruid", "i7"}, {"oldinterfaceurl", "http://old/"}});
    const ReadingController::Account reader = account.account();
    EXPECT_EQ(reader.token, token);
    EXPECT_EQ(reader.userId, "u1");
    EXPECT_EQ(reader.userName, "n1");
    EXPECT_EQ(reader.institutionId, "i7");
    EXPECT_FALSE(reader.guest);
    EXPECT_EQ(account.institutionId(), "i7");
    EXPECT_EQ(account.apiBase(), "http://old/api");
    EXPECT_EQ(account.phone(), std::optional<QString>("123"));
    // A guest shows no telephone.
    account.setLoginInfo({{"usertype", 3}, {"type", 3}});
    // The token still carries the number 123; the guest state alone hides it.
    EXPECT_TRUE(account.account().guest);
    EXPECT_EQ(account.phone(), std::nullopt);
}

TEST_F(AccountControllerTest, ABooksFolderIsTheUsersWithASessionAndThePublicOneWithout)
{
    AccountController account;
    account.switchAccount(tokenWith({{"uruid", "u1"}}));
    EXPECT_EQ(account.bookFolder("b1"), dataRoot() + "/books/u1/b1");
    // Asking for the path also creates the folder.
    EXPECT_TRUE(QFileInfo(account.bookFolder("b1")).isDir());
    // An id that would climb out of the user's folder gives an empty path, which callers have to
    // check for.
    EXPECT_TRUE(account.bookFolder("../b1").isEmpty());
    // After a log-out the user is still named, but the session is gone.
    account.logOut();
    EXPECT_EQ(account.bookFolder("b1"), dataRoot() + "/books/public/b1");
}

} // namespace
