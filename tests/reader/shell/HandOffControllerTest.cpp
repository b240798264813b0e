/*
 * Checks the rules that decide whether a hand-off command is accepted, and how a waiting command
 * is stored. The admission, parsing and refusal rules are called without an object and depend on
 * their arguments alone. Only the pending command needs an instance, because it lives across
 * calls.
 */
#include "reader/shell/HandOffController.h"
#include "tests/reader/support/ReaderTest.h"

#include <gtest/gtest.h>

namespace
{

using Admission = HandOffController::Admission;

class HandOffControllerTest : public readertest::ReaderTest
{
};

TEST_F(HandOffControllerTest, ACommandIsTakenOnlyOnlineWithNothingElseGoingOn)
{
    struct Case
    {
        HandOffController::Shell shell;
        Admission admission;
        QString refusal;
    };
    // The rows also fix which reason wins. In the second both the unfinished operation and the
    // download are set, and the operation's message comes out. In the third nobody is logged in
    // either, yet the download refuses the command before a login is asked for.
    const QList<Case> cases{
        {{false, false, false, true}, Admission::Refused, QStringLiteral("网络连接已中断，请联网后再下载")},
        {{true, true, true, true}, Admission::Refused, QStringLiteral("当前有未完成的操作，请稍候")},
        {{true, false, true, false}, Admission::Refused, QStringLiteral("当前书架有书籍正在下载，请稍后再试")},
        {{true, false, false, false}, Admission::LoginFirst, QString()},
        {{true, false, false, true}, Admission::Taken, QString()},
    };
    for (const Case &c : cases)
    {
        // A new string for each case, so a message left by the previous row can't satisfy the next
        // one; the two rows that are not refused expect it to stay empty.
        QString refusal;
        EXPECT_EQ(HandOffController::admit(c.shell, refusal), c.admission) << c.refusal.toStdString();
        EXPECT_EQ(refusal, c.refusal);
    }
}

TEST_F(HandOffControllerTest, OnlyACommandNamingAWellFormedBookGivesValues)
{
    EXPECT_EQ(HandOffController::bookOf("bookid=b1&type=1&from=web").value("bookid"), "b1");
    // An id that climbs out of its folder makes the whole result empty, not just the bookid entry.
    // The next check shows that an id alone, without type and from, is not enough either.
    EXPECT_TRUE(HandOffController::bookOf("bookid=../x&type=1&from=web").isEmpty());
    EXPECT_TRUE(HandOffController::bookOf("bookid=b1").isEmpty());
}

TEST_F(HandOffControllerTest, ABookOnTheShelfOrDownloadingIsRefused)
{
    EXPECT_EQ(HandOffController::refusalFor("b1", true, false, QString()), QStringLiteral("书架中已经存在此书"));
    // A download of the same book counts as already having it; only when another book, here b2, is
    // being downloaded does the message speak of waiting.
    EXPECT_EQ(HandOffController::refusalFor("b1", false, true, "b1"), QStringLiteral("书架中已经存在此书"));
    EXPECT_EQ(HandOffController::refusalFor("b1", false, true, "b2"),
              QStringLiteral("当前书架有书籍正在下载，请稍后再试"));
    EXPECT_TRUE(HandOffController::refusalFor("b1", false, false, QString()).isEmpty());
}

TEST_F(HandOffControllerTest, APendingCommandKeepsItsBytesUntilCleared)
{
    HandOffController handOff;
    handOff.setPending(true, "bookid=b1&type=1&x=1");
    // Switching the flag off with empty bytes leaves the stored command in place, and switching it
    // on with empty bytes is allowed too. clearPending() is the call shown to drop both flag and
    // bytes.
    handOff.setPending(false, QByteArray());
    EXPECT_FALSE(handOff.isPending());
    EXPECT_EQ(handOff.pendingCommand(), "bookid=b1&type=1&x=1");
    handOff.setPending(true, QByteArray());
    EXPECT_TRUE(handOff.isPending());
    handOff.clearPending();
    EXPECT_FALSE(handOff.isPending());
    EXPECT_TRUE(handOff.pendingCommand().isEmpty());
}

} // namespace
