/*
 * Drives an OffersController with scripted prompter answers and checks what comes out of it:
 * signals that ask for a book operation or a request, and changes to the download state and the
 * read rules it shares with the fixture. The prompter's answer has to be set before the call that
 * asks the question. Spies are created before the call as well, since a QSignalSpy records only
 * what is emitted after its construction. Tests that expect a flag to change first give it the
 * opposite value.
 */
#include "reader/data/DefaultShelf.h"
#include "reader/shell/BookOperationsController.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReadRules.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/ServiceAnswer.h"
#include "tests/reader/support/ReaderTest.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

class OffersControllerTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // The host is a set of callbacks, and the last one reads the fixture's phone when it is
        // called, so a test can still set the phone after SetUp.
        offers.setHost({[] { return QStringLiteral("u1"); }, [] { return QStringLiteral("t"); },
                        [] { return QStringLiteral("i1"); }, [] { return QStringLiteral("b1"); },
                        [] { return QStringLiteral("/books/b1.qvbf"); }, [] { return true; },
                        [this]() -> std::optional<QString> { return phone; }});
    }

    // Declared ahead of offers, which is constructed from them; as members are destroyed in
    // reverse order, offers goes first.
    DefaultShelf shelf;
    BookOperationsController books{shelf};
    DownloadFlow::State downloads;
    ReadRules rules;
    // Owns the recommendation form.
    QWidget window;
    OffersController offers{shelf, books, downloads, rules, &window};
    std::optional<QString> phone;
};

TEST_F(OffersControllerTest, EachOfferOfTheBoxLeadsToItsStep)
{
    const struct
    {
        bool reserve, purchase, freePda;
        // The index counts only the offers shown. With all three, button 2 is the free one; with
        // that offer alone it is button 0. With the reservation alone, button 1 is already the
        // cancel button.
        int button;
        const char *operation; // book operation asked, or none
        const char *request;   // request sent, or none
        bool promptShown;
    } cases[] = {
        {true, true, true, 0, "Reservation", nullptr, false},
        {true, true, true, 1, nullptr, nullptr, true},
        {true, true, true, 2, nullptr, "PdaTips", false},
        {false, false, true, 0, nullptr, "PdaTips", false},
        {true, false, false, 1, nullptr, nullptr, false},
    };
    for (const auto &c : cases)
    {
        QSignalSpy operations(&offers, &OffersController::signal_bookOperation);
        QSignalSpy requests(&offers, &OffersController::signal_send);
        QSignalSpy closed(&offers, &OffersController::signal_offerBoxClosed);
        // Starts as true so that the cancelled case has something to take back.
        downloads.fullDownload = true;
        prompter().answer(c.button);
        offers.showOfferBox(c.reserve, c.purchase, c.freePda);
        EXPECT_EQ(operations.size(), c.operation ? 1 : 0) << c.button;
        if (c.operation && !operations.isEmpty())
        {
            EXPECT_EQ(operations[0][0].toString(), c.operation);
        }
        EXPECT_EQ(requests.size(), c.request ? 1 : 0) << c.button;
        EXPECT_EQ(offers.reasonPrompt()->isVisible(), c.promptShown) << c.button;
        EXPECT_EQ(closed.size(), 1);
        // Cancelled: the whole book is no longer wanted and the box may come again.
        const bool cancelled = !c.operation && !c.request && !c.promptShown;
        EXPECT_EQ(downloads.fullDownload, !cancelled) << c.button;
        offers.reasonPrompt()->hide();
        // An accepted offer leaves the box disarmed, and the next case would then see no box at
        // all.
        offers.offerBoxArmed() = true;
    }
}

TEST_F(OffersControllerTest, TheBoxComesOnceUntilArmedAgain)
{
    // No answer is scripted for the first box, and the second still appears. Taking the
    // reservation with answer 0 keeps the third call silent, so three calls make two prompts.
    offers.showOfferBox(true, false, false);
    prompter().answer(0);
    offers.showOfferBox(true, false, false);
    offers.showOfferBox(true, false, false);
    EXPECT_EQ(prompter().prompts().size(), 2);
}

TEST_F(OffersControllerTest, ConfirmedQuestionsAskForTheirOperation)
{
    const struct
    {
        int kind;
        const char *operation;
        bool whole;
    } cases[] = {{3, "Borrow", true}, {8, "Download", true}, {9, "Download", true}};
    for (const auto &c : cases)
    {
        // Cleared for each case, otherwise the value left by the case before would satisfy the
        // check.
        downloads.fullDownload = false;
        QSignalSpy operations(&offers, &OffersController::signal_bookOperation);
        QSignalSpy waits(&offers, &OffersController::signal_downloadingWait);
        prompter().answer(0);
        offers.offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), c.kind);
        ASSERT_EQ(operations.size(), 1) << c.kind;
        EXPECT_EQ(operations[0][0].toString(), c.operation);
        EXPECT_EQ(downloads.fullDownload, c.whole);
        // Kind 9 asks for the same operation as kind 8 but also announces a wait.
        EXPECT_EQ(waits.size(), c.kind == 9 ? 1 : 0);
    }
    QSignalSpy waitDone(&offers, &OffersController::signal_waitDone);
    // The second button declines: the wait is reported as over and the offer box is armed again.
    prompter().answer(1);
    offers.offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), 3);
    EXPECT_EQ(waitDone.size(), 1);
    EXPECT_TRUE(offers.isOfferBoxArmed());
}

TEST_F(OffersControllerTest, TheRecommendationFormStartsWithThePhoneTheAccountShows)
{
    phone = QStringLiteral("13800138000");
    // Kind 4 opens the form instead of asking for a book operation, so the question and button
    // texts can be empty.
    offers.offerAction(QString(), QString(), 4);
    ASSERT_TRUE(offers.reasonPrompt()->isVisible());
    QSignalSpy requests(&offers, &OffersController::signal_send);
    emit offers.reasonPrompt()->signal_submit(QStringLiteral("好书"), *phone);
    EXPECT_FALSE(offers.reasonPrompt()->isVisible());
    ASSERT_EQ(requests.size(), 1);
    // The second argument of signal_send is the request body.
    EXPECT_TRUE(requests[0][1].toByteArray().contains("13800138000"));
}

TEST_F(OffersControllerTest, ASuccessfulOnlineBorrowWantsTheWholeBook)
{
    QSignalSpy borrowed(&offers, &OffersController::signal_borrowedOnline);
    ServiceAnswer answer;
    answer.status = 1;
    answer.values = {{"renewsuccess", true},
                     {"borrowinfo", QVariantMap{{"borrowsuccess", true}, {"readhour", "NUL"}}}};
    // Set so that the successful borrow visibly withdraws it.
    rules.canPda = true;
    offers.onlineBorrowAnswered(answer);
    EXPECT_EQ(borrowed.size(), 1);
    EXPECT_TRUE(downloads.fullDownload);
    EXPECT_TRUE(downloads.requested);
    EXPECT_FALSE(rules.canPda);
    EXPECT_TRUE(books.operation().offer.borrowSuccess);
}

} // namespace
