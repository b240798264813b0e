/*
 * Checks how prompts, file choices and dialogs are answered from a script instead of by a user. A
 * test queues answers through prompter(), asks through ReaderPrompter and then compares what was
 * recorded. Answers are used up in order, and once none is left a default is given: button 0
 * unchecked, an empty path or a rejected dialog.
 */
#include "reader/common/ReaderPrompter.h"

#include "reader/shell/ScriptedPrompter.h"
#include "tests/reader/support/ReaderTest.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

class ReaderPrompterTest : public readertest::ReaderTest
{
};

TEST_F(ReaderPrompterTest, ScriptedAnswersAreUsedInOrderThenTheDefault)
{
    prompter().answer(1, true);
    Prompt prompt;
    prompt.title = "删除";
    prompt.text = "确定要删除这些书籍？";
    prompt.buttons = QStringList{"确定", "取消"};
    prompt.checkBoxText = "同时删除源文件";
    PromptAnswer first = ReaderPrompter::current().ask(prompt);
    EXPECT_EQ(first.button, 1);
    EXPECT_TRUE(first.checked);
    PromptAnswer second = ReaderPrompter::current().ask(prompt);
    EXPECT_EQ(second.button, 0);
    EXPECT_FALSE(second.checked);
    ASSERT_EQ(prompter().prompts().size(), 2);
    EXPECT_EQ(prompter().prompts()[0].title, "删除");
    EXPECT_EQ(prompter().prompts()[0].buttons, (QStringList{"确定", "取消"}));
    EXPECT_EQ(prompter().prompts()[0].checkBoxText, "同时删除源文件");
}

TEST_F(ReaderPrompterTest, ShortFormsRecordIconTitleAndText)
{
    ReaderPrompter::critical(nullptr, "错误", "函数Page无法打开");
    // confirm is true for button 0. The queued 1 therefore makes the first call false, and the
    // second, finding no answer left, gets the default 0 and is true.
    prompter().answer(1);
    EXPECT_FALSE(ReaderPrompter::confirm(nullptr, "提示", "是否关闭客户端？"));
    EXPECT_TRUE(ReaderPrompter::confirm(nullptr, "提示", "是否关闭客户端？"));
    ASSERT_EQ(prompter().prompts().size(), 3);
    EXPECT_EQ(prompter().prompts()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompter().prompts()[0].title, "错误");
    EXPECT_EQ(prompter().prompts()[1].icon, QMessageBox::Question);
    EXPECT_EQ(prompter().texts(), (QStringList{"函数Page无法打开", "是否关闭客户端？", "是否关闭客户端？"}));
}

TEST_F(ReaderPrompterTest, FilesAndDialogsAreScripted)
{
    prompter().answerFile("/tmp/book.pdf");
    FilePrompt open;
    open.caption = "导入";
    open.filter = "PDF (*.pdf)";
    EXPECT_EQ(ReaderPrompter::current().chooseFile(open), "/tmp/book.pdf");
    EXPECT_EQ(ReaderPrompter::current().chooseFile(open), "");
    QDialog dialog;
    prompter().answerDialog(QDialog::Accepted);
    EXPECT_EQ(ReaderPrompter::current().runDialog(dialog, "offer"), QDialog::Accepted);
    EXPECT_EQ(ReaderPrompter::current().runDialog(dialog, "offer"), QDialog::Rejected);
    // The names are recorded for both runs, the scripted one and the one that ended by default.
    EXPECT_EQ(prompter().dialogs(), (QStringList{"offer", "offer"}));
    EXPECT_EQ(prompter().filePrompts().size(), 2);
}

TEST_F(ReaderPrompterTest, PromptsFromWorkersReachTheGuiThread)
{
    QThread *worker = QThread::create([] {
        Prompt prompt;
        prompt.text = "from a worker";
        ReaderPrompter::notify(prompt);
    });
    worker->start();
    // Waiting blocks this thread without running its event loop, so the worker's prompt must still
    // be pending afterwards. It also means notify may not wait for an answer, or both threads
    // would hang here.
    worker->wait();
    delete worker;
    EXPECT_TRUE(prompter().prompts().isEmpty());
    // Delivers the pending prompt on the GUI thread.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter().texts(), QStringList{"from a worker"});
}

} // namespace
