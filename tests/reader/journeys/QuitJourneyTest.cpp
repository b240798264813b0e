// Quitting with 关闭 is quick: from the click on the title bar's close button, answered with 关闭, to the
// end of the session (windows closed, threads stopped, the shelf saved) takes well under a second, on the
// shelf and with a book open, while the network is being watched.

#include "reader/shell/LoginDialog.h"
#include "reader/shell/TitleBar.h"
#include "tests/reader/journeys/JourneyTest.h"

#include <QElapsedTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

class QuitJourneyTest : public readertest::JourneyTest
{
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        CLoginDialog::setWatchNetwork(true);
        startServiceWithQvbfBook("q1");
    }

    // Milliseconds from the click to the session's end.
    qint64 quit(MainWindow &window)
    {
        const int asked = prompter().prompts().size();
        prompter().answer(0);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(window.titleBar()->closeButton(), Qt::LeftButton);
        EXPECT_EQ(prompter().prompts().size(), asked + 1);
        EXPECT_EQ(prompter().texts().value(asked), QStringLiteral("是否关闭客户端？"));
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(m_session->loginDialog().isVisible());
        m_session.reset();
        QApplication::processEvents();
        RecordProperty("quitMilliseconds", static_cast<int>(timer.elapsed()));
        return timer.elapsed();
    }
};

TEST_F(QuitJourneyTest, ClosingFromTheShelfEndsAtOnce)
{
    MainWindow &window = enterMachine("shelf");
    // A check of the network has come and gone: the watch is in its pause.
    QThread::msleep(300);
    EXPECT_LT(quit(window), 1000);
}

TEST_F(QuitJourneyTest, ClosingWhileReadingEndsAtOnce)
{
    MainWindow &window = enterMachine("reading");
    ASSERT_TRUE(shelveBooks(window, {"q1"}));
    ASSERT_TRUE(download(window, "q1"));
    ASSERT_NE(openQvbf(window, "q1"), nullptr);
    EXPECT_LT(quit(window), 1000);
}

} // namespace
