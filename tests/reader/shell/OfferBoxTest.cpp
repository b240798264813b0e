/*
 * Checks what the window does when the service refuses or grants a loan: which prompt appears,
 * which shelf attributes are written, whether the wish for a full download survives and whether
 * the offer box may appear again. offerAction asks a question first and, for a borrow that is
 * accepted, sets the wish. The service's answer, handed in by the test, then opens a box with the
 * offers named in borrowinfo or shows a plain message. Choosing a reservation disarms the box
 * until its answer arrives.
 */
#include "reader/data/DomDocument.h"
#include "reader/data/Json.h"
#include "reader/shell/BookLending.h"
#include "reader/shell/DownloadFlow.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/OffersController.h"
#include "reader/shell/ReasonPrompt.h"
#include "reader/shell/ShellDialogs.h"
#include "tests/reader/support/MainWindowFixture.h"
#include "tests/reader/support/ReaderTest.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Adds a tel claim to the shared token helper; the recommendation form takes its phone number from
// it.
QByteArray tokenFor(const QString &userId)
{
    return readertest::tokenFor(userId, {{"tel", "13800138000"}});
}

QByteArray refusal(const QVariantMap &borrowInfo)
{
    return serializeJson(QVariantMap{{"code", -1}, {"text", QStringLiteral("该书已借完")}, {"borrowinfo", borrowInfo}});
}

class OfferBoxTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // Requests go nowhere: the answers are handed to the dispatcher by the test.
        ReaderSettings settings;
        settings.setValue("WebSiteUrl", "http://127.0.0.1:9");
        ReaderSettings::install(settings);
        // The order matters: settings first, as the window is built with them, then the account,
        // then the shelf list, so that book 1 lands under u1, where attribute() looks for it. The
        // same book is put in hand because the answers below name no book.
        m_window = std::make_unique<MainWindow>();
        m_window->account().switchAccount(tokenFor("u1"));
        m_window->requests().receiveAnswer(ServiceRequests::ShelfSync, readertest::shelfWithOneBook());
        QApplication::processEvents();
        m_window->bookInHand().setRecord(readertest::bookRecord({{"bookid", "1"}}));
    }
    void TearDown() override
    {
        // Waits out requests and queued events while the window still exists, then drops the
        // window before the base fixture takes its own setup down.
        m_window->requests().waitForRequests();
        QApplication::processEvents();
        m_window.reset();
        ReaderTest::TearDown();
    }
    QString attribute(const QString &name)
    {
        return attributeValue(m_window->shelf().findBook("userid", "u1", "bookid", "1"), name);
    }
    // Tells the offer box from other prompts by its 取消 button together with the absence of an
    // icon. The question from offerAction has a 取消 button too, so the button alone would not do.
    // Gives the first match or null. The pointer leads into the prompter's list, so read it before
    // that list changes.
    const Prompt *offerBox()
    {
        for (const Prompt &prompt : prompter().prompts())
            if (prompt.buttons.contains(QStringLiteral("取消")) && prompt.icon == QMessageBox::NoIcon)
                return &prompt;
        return nullptr;
    }
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(OfferBoxTest, ARefusedBorrowOffersOnlyWhatTheServiceOffers)
{
    // No button is scripted yet, and the question then counts as accepted, which sets the download
    // wish.
    m_window->lending().offers().offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), 3);
    EXPECT_TRUE(m_window->lending().flow().state().fullDownload);
    prompter().answer(1); // 取消
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, refusal({{"borrowsuccess", false}, {"freepda", true}}));
    const Prompt *box = offerBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttons, (QStringList{QStringLiteral("免费PDA"), QStringLiteral("取消")}));
    EXPECT_EQ(box->text, QStringLiteral("该书已借完"));
    EXPECT_EQ(box->title, QStringLiteral("提示"));
    // Cancelling the box drops the wish and leaves the box armed for the next refusal.
    EXPECT_FALSE(m_window->lending().flow().state().fullDownload);
    EXPECT_TRUE(m_window->lending().offers().isOfferBoxArmed());
}

TEST_F(OfferBoxTest, AllThreeOffersComeInTheirOrder)
{
    // The box opens without an offerAction before it, so it is armed from the start. The map sorts
    // its keys as freepda, purchase, reserve, which shows that the button order is fixed by the
    // window and not taken from the answer.
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, refusal({{"reserve", true}, {"purchase", true}, {"freepda", true}}));
    const Prompt *box = offerBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttons, (QStringList{QStringLiteral("预约"), QStringLiteral("荐购"), QStringLiteral("免费PDA"),
                                         QStringLiteral("取消")}));
}

TEST_F(OfferBoxTest, AChosenOfferKeepsTheDownloadWishAndTheBoxStaysAwayUntilArmed)
{
    m_window->lending().offers().offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), 3);
    prompter().answer(0); // 预约
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, refusal({{"reserve", true}}));
    // Choosing the reservation keeps the wish and leaves the box disarmed, unlike cancelling,
    // which arms it at once.
    EXPECT_TRUE(m_window->lending().flow().state().fullDownload);
    EXPECT_FALSE(m_window->lending().offers().isOfferBoxArmed());
    EXPECT_EQ(m_window->bookInHand().editCondition(), 2);

    // offerBox() searches the whole record, so the earlier box has to be cleared or it would be
    // found again.
    prompter().clear();
    m_window->lending().offers().offerAction(QStringLiteral("再看看"), QString(), 6);
    EXPECT_EQ(offerBox(), nullptr);

    // The reservation's answer arms the box again.
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, serializeJson(QVariantMap{{"code", 1}, {"text", QStringLiteral("预约成功")}}));
    EXPECT_TRUE(m_window->lending().offers().isOfferBoxArmed());
}

TEST_F(OfferBoxTest, ARecommendationOpensTheFormWithThePhone)
{
    prompter().answer(0); // 荐购
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, refusal({{"purchase", true}}));
    ReasonPrompt *prompt = m_window->lending().offers().reasonPrompt();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->phoneField()->text(), "13800138000");
    // Unlike a reservation, a recommendation leaves the box armed while its form is still open.
    EXPECT_TRUE(m_window->lending().offers().isOfferBoxArmed());
    prompt->close();
}

TEST_F(OfferBoxTest, ARefusalWithoutOffersIsAWarning)
{
    m_window->lending().offers().offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), 3);
    m_window->requests().receiveAnswer(ServiceRequests::EditBook, refusal({{"borrowsuccess", false}}));
    EXPECT_EQ(offerBox(), nullptr);
    ASSERT_FALSE(prompter().prompts().isEmpty());
    EXPECT_EQ(prompter().prompts().last().icon, QMessageBox::Warning);
    EXPECT_FALSE(m_window->lending().flow().state().fullDownload);
}

TEST_F(OfferBoxTest, AQuestionDeclinedArmsTheBoxAndSendsNothing)
{
    // Scripted before the call, since the question is asked inside it; 1 is 取消.
    prompter().answer(1);
    m_window->lending().offers().offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), 3);
    EXPECT_FALSE(m_window->lending().flow().state().fullDownload);
    EXPECT_TRUE(m_window->lending().offers().isOfferBoxArmed());
    ASSERT_EQ(prompter().prompts().size(), 1);
    EXPECT_EQ(prompter().prompts().first().buttons, (QStringList{QStringLiteral("借阅"), QStringLiteral("取消")}));
}

TEST_F(OfferBoxTest, AnOnlineBorrowWritesTheLoanWithoutNul)
{
    m_window->requests().receiveAnswer(ServiceRequests::OnlineBorrow, serializeJson(QVariantMap{{"code", 1},
                                                   {"text", "ok"},
                                                   {"renewsuccess", true},
                                                   {"borrowinfo", QVariantMap{{"borrowsuccess", true},
                                                                              {"readHour", "NUL"},
                                                                              {"renew", true},
                                                                              {"freepda", false},
                                                                              {"totalpage", " 20 "},
                                                                              {"bookurl", ""}}}}));
    // The word NUL is stored as an empty text, booleans as the words true and false, and the page
    // count loses the blanks around its 20.
    EXPECT_EQ(attribute("readEnableHour"), "");
    EXPECT_EQ(attribute("renewenable"), "true");
    EXPECT_EQ(attribute("showfreepda"), "false");
    EXPECT_EQ(attribute("totalpagecount"), "20");
    EXPECT_EQ(attribute("download"), "-1");
    EXPECT_EQ(m_window->bookInHand().editCondition(), 1);
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("免费PDA成功")));
}

TEST_F(OfferBoxTest, ARefusedOnlineBorrowWithoutOffersIsAnError)
{
    m_window->requests().receiveAnswer(ServiceRequests::OnlineBorrow, refusal({{"borrowsuccess", false}}));
    ASSERT_FALSE(prompter().prompts().isEmpty());
    // A refusal without offers ends in a warning icon for EditBook; for OnlineBorrow the title is
    // 错误, with the service's text below it.
    EXPECT_EQ(prompter().prompts().last().title, QStringLiteral("错误"));
    EXPECT_EQ(prompter().prompts().last().text, QStringLiteral("该书已借完"));
}

TEST_F(OfferBoxTest, ThePdaTipsAskBeforeTheOnlineBorrow)
{
    // 1 declines, as 继续 is button 0. A single prompt in the record means that nothing more was
    // asked or reported after it.
    prompter().answer(1);
    m_window->requests().receiveAnswer(ServiceRequests::PdaTips, serializeJson(QVariantMap{{"code", 1}, {"text", "ok"}, {"pdatips", QStringLiteral("采购后借阅")}}));
    ASSERT_EQ(prompter().prompts().size(), 1);
    EXPECT_EQ(prompter().prompts().first().text, QStringLiteral("采购后借阅"));
    EXPECT_EQ(prompter().prompts().first().buttons.first(), QStringLiteral("继续"));
}

TEST_F(OfferBoxTest, RecommendedAndFinishedAnswers)
{
    m_window->lending().offers().offerAction(QStringLiteral("借阅？"), QStringLiteral("借阅"), 8);
    m_window->requests().receiveAnswer(ServiceRequests::Recommend, serializeJson(QVariantMap{{"code", 1}, {"text", QStringLiteral("荐购成功")}}));
    EXPECT_FALSE(m_window->lending().flow().state().fullDownload);
    EXPECT_EQ(prompter().prompts().last().title, QStringLiteral("荐购"));
    m_window->requests().receiveAnswer(ServiceRequests::ReadingFinished, serializeJson(QVariantMap{{"code", 1}, {"text", QStringLiteral("标记成功")}}));
    EXPECT_EQ(attribute("complete"), "true");
    // The window adds the full stop itself: 标记成功 comes in and 标记成功。 is shown.
    EXPECT_EQ(prompter().texts().last(), QStringLiteral("标记成功。"));
}

} // namespace
