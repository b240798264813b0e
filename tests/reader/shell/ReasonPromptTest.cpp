/*
 * Tests the dialog in which a reader recommends a book for purchase, giving a reason and an
 * optional phone number. The tests fill in its fields and click its buttons, then read the submit
 * signal through a spy and the refusals through the prompter. A successful submit hides the
 * dialog, and showing it again resets the form, so a test that submits more than once shows it
 * again first and fills it in afterwards. Reasons 1 and 2 are fixed texts, and 3 opens a field for
 * the reader's own.
 */
#include "reader/shell/ReasonPrompt.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

class ReasonPromptTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_prompt = std::make_unique<ReasonPrompt>();
        m_prompt->show();
        m_submitted = std::make_unique<QSignalSpy>(m_prompt.get(), &ReasonPrompt::signal_submit);
    }
    void TearDown() override
    {
        // The spy watches the prompt, so it goes first, and both go before the base fixture is
        // taken down.
        m_submitted.reset();
        m_prompt.reset();
        ReaderTest::TearDown();
    }
    // Goes through a real click, so the handlers that show or hide the free text field run as they
    // would for a reader.
    void choose(int id) { m_prompt->reasons()->button(id)->click(); }
    // The signal carries the reason first and the phone second; index selects which submission to
    // read.
    QStringList submission(int index = 0) const
    {
        const QList<QVariant> arguments = m_submitted->at(index);
        return {arguments.at(0).toString(), arguments.at(1).toString()};
    }

    std::unique_ptr<ReasonPrompt> m_prompt;
    std::unique_ptr<QSignalSpy> m_submitted;
};

TEST_F(ReasonPromptTest, AcceptsAnEmptyPhoneOrElevenDigitsOnly)
{
    struct Case
    {
        QString phone;
        bool accepted;
    };
    // Empty passes because the phone is optional. Ten and twelve digits fail on length, and the
    // last case has eleven characters but ends in a letter.
    const Case cases[] = {
        {"", true}, {"13800138000", true}, {"1380013800", false}, {"138001380001", false}, {"1380013800a", false}};
    for (const Case &c : cases)
    {
        m_submitted->clear();
        prompter().clear();
        // An accepted number has hidden the prompt. The phone is typed after show(), since
        // reopening empties that field.
        m_prompt->show();
        m_prompt->phoneField()->setText(c.phone);
        m_prompt->submitButton()->click();
        EXPECT_EQ(m_submitted->count(), c.accepted ? 1 : 0) << c.phone.toStdString();
        EXPECT_EQ(prompter().texts().contains(QStringLiteral("手机号格式不正确")), !c.accepted)
            << c.phone.toStdString();
    }
}

TEST_F(ReasonPromptTest, SendsTheChosenReasonAndThePhone)
{
    m_prompt->setPhone("13800138000");
    // An empty number does not wipe the one set before, which is why the submission still carries
    // it.
    m_prompt->setPhone(QString());
    choose(2);
    m_prompt->submitButton()->click();
    ASSERT_EQ(m_submitted->count(), 1);
    EXPECT_EQ(submission(), (QStringList{QStringLiteral("千古佳作"), "13800138000"}));
    EXPECT_FALSE(m_prompt->isVisible());
}

TEST_F(ReasonPromptTest, AFixedReasonWinsOverHiddenFreeTextButItsLengthStillCounts)
{
    choose(3);
    m_prompt->reasonText()->setPlainText(QStringLiteral("想看"));
    // Switching back hides the free text without clearing it; the submission must still carry the
    // fixed reason.
    choose(1);
    EXPECT_TRUE(m_prompt->reasonText()->isHidden());
    m_prompt->submitButton()->click();
    ASSERT_EQ(m_submitted->count(), 1);
    EXPECT_EQ(submission().first(), QStringLiteral("学习需要"));

    m_prompt->show();
    choose(3);
    // The limit of 100 is checked whichever reason is chosen, so 101 hidden characters block the
    // submit and the count stays at the 1 from before.
    m_prompt->reasonText()->setPlainText(QString(101, QChar(u'书')));
    choose(2);
    m_prompt->submitButton()->click();
    EXPECT_EQ(m_submitted->count(), 1);
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("荐购字数超出最大输入范围")));
}

TEST_F(ReasonPromptTest, TheOwnReasonNeedsTextOfAtMostAHundredCharacters)
{
    choose(3);
    EXPECT_TRUE(m_prompt->isOtherReason());
    EXPECT_FALSE(m_prompt->reasonText()->isHidden());
    m_prompt->submitButton()->click();
    EXPECT_TRUE(prompter().texts().contains(QStringLiteral("请输入其他荐购理由")));

    m_prompt->reasonText()->setPlainText(QString(101, QChar(u'书')));
    // The field takes the extra character and the counter shows it; the refusal comes only on
    // submit. Exactly 100 characters pass below.
    EXPECT_EQ(m_prompt->counter()->text(), "101/100");
    m_prompt->submitButton()->click();
    EXPECT_EQ(m_submitted->count(), 0);

    m_prompt->reasonText()->setPlainText(QString(100, QChar(u'书')));
    m_prompt->submitButton()->click();
    ASSERT_EQ(m_submitted->count(), 1);
    EXPECT_EQ(submission().first(), QString(100, QChar(u'书')));
}

TEST_F(ReasonPromptTest, ReopensWithTheFirstReasonAndTheShortForm)
{
    choose(3);
    m_prompt->reasonText()->setPlainText(QStringLiteral("馆藏不足"));
    m_prompt->phoneField()->setText("13800138000");
    // This submit succeeds and hides the prompt, so the show() after it is a true reopening, with
    // the reason, the free text field and the phone all back at their start.
    m_prompt->submitButton()->click();
    m_prompt->show();
    EXPECT_EQ(m_prompt->reasons()->checkedId(), 1);
    EXPECT_TRUE(m_prompt->reasonText()->isHidden());
    EXPECT_TRUE(m_prompt->counter()->isHidden());
    EXPECT_FALSE(m_prompt->isOtherReason());
    EXPECT_TRUE(m_prompt->phoneField()->text().isEmpty());
}

TEST_F(ReasonPromptTest, Screenshots)
{
    m_prompt->setPhone("13800138000");
    EXPECT_FALSE(readertest::saveScreenshot(*m_prompt, "purchase-recommendation").isEmpty());
    choose(3);
    m_prompt->reasonText()->setPlainText(QStringLiteral("图书馆还没有这本书，课程需要。"));
    EXPECT_FALSE(readertest::saveScreenshot(*m_prompt, "purchase-recommendation-own-reason").isEmpty());
}

} // namespace
