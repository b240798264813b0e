/*
 * Checks what the login account writes to its user file and reads back. Each account is loaded
 * from the same temporary file, so building a second one plays the part of a later run of the
 * reader. Institutions are picked by their place in a list of two, while remembered users are
 * matched by customer code.
 */
#include "reader/shell/LoginAccount.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

LibraryInfo institution(int customerCode)
{
    LibraryInfo info;
    info.libName = QString("Library %1").arg(customerCode);
    info.customerCode = customerCode;
    return info;
}

class LoginAccountTest : public ::testing::Test
{
protected:
    // Place 0 always holds institution 5 and place 1 the chosen one, so freshAccount(8) is the
    // same file seen from another institution. EXPECT is used because ASSERT can't return from a
    // function that has a result.
    LoginAccount freshAccount(int chosenCode = 7)
    {
        LoginAccount account;
        account.loadUserFile(m_folder.filePath("userinfo.dat"));
        account.setInstitutions({institution(5), institution(chosenCode)});
        EXPECT_TRUE(account.chooseInstitution(1));
        return account;
    }

    QTemporaryDir m_folder;
};

TEST_F(LoginAccountTest, ATypedAccountIsRememberedForItsInstitutionAcrossRuns)
{
    // The account is a temporary and gone after this statement, so what the next one finds can
    // only come from the file.
    freshAccount().storeAccountUser("reader1", "secret", true, false);

    LoginAccount again = freshAccount();
    ASSERT_TRUE(again.takeLastUserOf(0));
    EXPECT_EQ(again.lastUser().username, "reader1");
    EXPECT_EQ(again.lastUser().password, "secret");
    EXPECT_EQ(again.lastUser().ccode, 7);
    // The result is a position in users(), or -1 when the current institution has no remembered
    // user, as for institution 8 below.
    const int remembered = again.listUsers();
    ASSERT_GE(remembered, 0);
    EXPECT_EQ(again.users().at(remembered).username, "reader1");
    EXPECT_EQ(again.userNames(), QStringList{"reader1"});
    ASSERT_NE(again.listedUser("reader1"), nullptr);
    EXPECT_EQ(again.listedUser("nobody"), nullptr);

    // Another institution lists the name but remembers nobody for itself.
    LoginAccount elsewhere = freshAccount(8);
    EXPECT_EQ(elsewhere.listUsers(), -1);
    EXPECT_EQ(elsewhere.userNames(), QStringList{"reader1"});
}

TEST_F(LoginAccountTest, APublicLoginKeepsItsTokenAndBorrowModeOnTheSharedUser)
{
    LoginAccount account = freshAccount();
    account.login.ipUser = true;
    account.login.accessToken = "token-1";
    // With ipUser set, the typed name is passed over and the login is stored under "IPUSER", token
    // and mode included.
    account.saveLoginUser({{"mode", "1"}}, "typed-but-ignored");

    const LoginUser guest = freshAccount().sharedUser("IPUSER");
    EXPECT_EQ(guest.token, "token-1");
    EXPECT_EQ(guest.last, 1);
    EXPECT_TRUE(guest.borrowmode.contains("mode"));
    EXPECT_EQ(account.lastUser().username, "IPUSER");
    // The other shared user stays empty: storing one public login must not fill in the second.
    EXPECT_TRUE(freshAccount().sharedUser("WXUSER").username.isEmpty());

    account.login.forgetUser();
    EXPECT_TRUE(account.login.accessToken.isEmpty());
    EXPECT_FALSE(account.login.isSharedUser());
}

TEST_F(LoginAccountTest, AnInstitutionOutsideTheListIsNotChosen)
{
    LoginAccount account = freshAccount();
    // The list has two entries, so 2 is the first position past its end. A refused choice must
    // leave the earlier one, institution 7, in place.
    for (int index : {-1, 2, 100})
        EXPECT_FALSE(account.chooseInstitution(index)) << index;
    EXPECT_EQ(account.currentInstitution().customerCode, 7);
}

} // namespace
