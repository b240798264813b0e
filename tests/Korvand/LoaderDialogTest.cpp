/*
 * Checks the loader's Qt dialog in its waiting state, while another thread drives it, and in its
 * finished state. Each test makes sure the application object exists before it creates a dialog,
 * since Qt widgets cannot be built without one. Buttons are looked up by their visible text.
 */
#include "Korvand/ui/LoaderDialog.h"
#include "tests/Korvand/QtApplication.h"
#include "tests/support/IsolatedEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace
{
void Application()
{
    korvandtest::EnsureApplication();
}

// Gives nullptr when no button carries exactly this text, so a changed caption shows up here
// first.
QPushButton *Button(CLoaderDlg &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}
} // namespace

class LoaderDialogTest : public testsupport::IsolatedTest
{
};

TEST_F(LoaderDialogTest, StartsWaitingAndClosesAsOkWhenTheWorkIsDone)
{
    Application();
    CLoaderDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"安装"));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral(u"正在装载服务器配置文件，请耐心等待..."));
    EXPECT_EQ(dialog.Progress(), 0);
    ASSERT_NE(Button(dialog, QStringLiteral(u"完成")), nullptr);
    EXPECT_FALSE(Button(dialog, QStringLiteral(u"完成"))->isEnabled());
    EXPECT_TRUE(Button(dialog, QStringLiteral(u"取消"))->isEnabled());

    // A worker thread drives the dialog, then ends it.
    std::thread worker;
    // The timer can fire only once exec runs the event loop, so the worker never reports to a
    // dialog that is not yet running. WorkDone is what makes exec return.
    QTimer::singleShot(0, &dialog, [&] {
        worker = std::thread([&] {
            dialog.SetStatusText("下载文件：http://127.0.0.1/a");
            dialog.SetProgress(40);
            dialog.WorkDone();
        });
    });
    dialog.show();
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // A thread that is still joinable when destroyed ends the program.
    worker.join();
    EXPECT_EQ(dialog.StatusText(), QStringLiteral(u"下载文件：http://127.0.0.1/a"));
    EXPECT_EQ(dialog.Progress(), 40);
    dialog.grab().save(QString::fromUtf8(PROGRAM_FOLDER "/../korvand-dialog.png"));
}

TEST_F(LoaderDialogTest, FinishedInstallationLeavesOnlyFinishUsable)
{
    Application();
    CLoaderDlg dialog;
    dialog.ShowFinished("安装成功", "欢迎使用Lumora客户端");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"安装成功"));
    EXPECT_EQ(dialog.StatusText(), QStringLiteral(u"欢迎使用Lumora客户端"));
    EXPECT_TRUE(Button(dialog, QStringLiteral(u"完成"))->isEnabled());
    EXPECT_FALSE(Button(dialog, QStringLiteral(u"取消"))->isEnabled());
    dialog.show();
    dialog.grab().save(QString::fromUtf8(PROGRAM_FOLDER "/../korvand-dialog-installed.png"));
}
