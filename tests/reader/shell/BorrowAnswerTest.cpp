/*
 * Runs borrow, renewal, reservation and download answers through a complete MainWindow instead of
 * a single controller. Each test starts an operation with editBook, hands the service's reply to
 * the request object as if it had arrived, then reads the shelf record, the prompts or the
 * download state. The operation has to come first, because it sets the condition by which the
 * reply is interpreted.
 */
#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ReadingSide.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/ReaderTest.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

using readertest::tokenFor;

class BorrowAnswerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_window = std::make_unique<MainWindow>();
        // The order matters: the account is chosen first so that the shelf answer belongs to u1,
        // pending events are then processed, and the book is put in hand last.
        m_window->account().switchAccount(tokenFor("u1"));
        m_window->requests().receiveAnswer(ServiceRequests::ShelfSync, readertest::shelfWithOneBook());
        QApplication::processEvents();
        m_window->bookInHand().setRecord(readertest::bookRecord({{"bookid", "1"}}));
    }
    void TearDown() override
    {
        // Requests are waited for while the window still exists, so none finishes after the
        // objects it reports to are gone.
        m_window->requests().waitForRequests();
        m_window.reset();
        ReaderTest::TearDown();
    }
    // Looks the record up anew on each call, so it shows the state after the latest answer. A
    // missing attribute reads as an empty string.
    QString attribute(const QString &name)
    {
        return attributeValue(m_window->shelf().findBook("userid", "u1", "bookid", "1"), name);
    }
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(BorrowAnswerTest, AConfirmedRenewalExtendsTheLoanOnce)
{
    m_window->readingSide().editBook("Renew");
    // The renewal is remembered as condition 3, which the answer below is then matched against.
    EXPECT_EQ(m_window->bookInHand().editCondition(), 3);
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, serializeJson(QVariantMap{{"code", 1}, {"text", QStringLiteral("续借成功")}, {"renewtime", " 72 "}}));
    EXPECT_EQ(attribute("readEnableHour"), "72");
    EXPECT_EQ(attribute("renewenable"), "false");
    EXPECT_TRUE(prompter().texts().join('\n').contains(QStringLiteral("续借成功")));
}

TEST_F(BorrowAnswerTest, ARenewalWithoutConfirmationChangesNothing)
{
    m_window->readingSide().editBook("Renew");
    // Code 1 and a renewtime are not enough. Padding aside, this reply differs from the confirmed
    // one only in its text, and the loan keeps its old hours while the user still sees the
    // message.
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, serializeJson(QVariantMap{{"code", 1}, {"text", QStringLiteral("已续借过")}, {"renewtime", "72"}}));
    EXPECT_EQ(attribute("readEnableHour"), "");
    EXPECT_TRUE(prompter().texts().join('\n').contains(QStringLiteral("已续借过")));
}

TEST_F(BorrowAnswerTest, AReservationShowsTheServicesMessage)
{
    m_window->readingSide().editBook("Reservation");
    // The reply carries no loan data, so its text is all there is to show.
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, serializeJson(QVariantMap{{"code", 1}, {"text", QStringLiteral("预约成功")}}));
    EXPECT_TRUE(prompter().texts().join('\n').contains(QStringLiteral("预约成功")));
}

TEST_F(BorrowAnswerTest, ARefusedDownloadEndsTheRequest)
{
    m_window->readingSide().editBook("Download");
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, serializeJson(QVariantMap{{"code", -1}, {"text", QStringLiteral("无权下载")}}));
    EXPECT_TRUE(prompter().texts().join('\n').contains(QStringLiteral("无权下载")));
    // Showing the refusal is not sufficient: the flow must also leave its downloading state, or
    // the request would still count as running.
    EXPECT_FALSE(m_window->lending().flow().state().downloading);
}

} // namespace
