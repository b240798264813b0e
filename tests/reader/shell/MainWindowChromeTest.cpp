/*
 * Exercises the main window's frame without a service or a session: maximising, the help menu, the
 * wait box and the shared dialogs. Each test makes a bare window or calls a dialog function
 * directly, then reads the result from the window's geometry and children or from the fixture's
 * prompter. The prompter records each box and supplies its answer, so no test waits for a user.
 */
#include "reader/shell/AboutMenu.h"
#include "reader/shell/MainWindow.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/WindowChrome.h"
#include "reader/view/DownWait.h"
#include "tests/reader/support/ReaderTest.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace
{

using readertest::ReaderTest;

class MainWindowChromeTest : public ReaderTest
{
};

TEST_F(MainWindowChromeTest, MaximiseButtonTogglesBetweenTheScreenAndTheCentredMinimum)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.width() < 1024 || available.height() < 600)
        GTEST_SKIP() << "the screen is smaller than the window's minimum size";
    MainWindow window;
    window.show();
    EXPECT_TRUE(window.fillsScreen());
    window.chrome().toggleMaximised();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The restored window is centred on the whole screen, while the filled one takes the available
    // area. On a 1920 by 1080 screen this gives x = 448 and y = 240.
    EXPECT_EQ(window.geometry(), QRect((screen.width() - 1024) / 2, (screen.height() - 600) / 2, 1024, 600));
    EXPECT_FALSE(window.fillsScreen());
    window.chrome().toggleMaximised();
    EXPECT_EQ(window.geometry(), available);
}

TEST_F(MainWindowChromeTest, HelpMenuTogglesOneMenuAndNetworkItemsNeedTheNetwork)
{
    MainWindow window;
    window.show();
    window.chrome().toggleHelpMenu(QPoint(10, 10));
    const auto menus = window.findChildren<CAboutMenu *>();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_TRUE(menus.first()->isVisible());
    window.chrome().toggleHelpMenu(QPoint(10, 10));
    // The second toggle hides the existing menu and makes no other, so the list taken earlier
    // still holds the right one.
    EXPECT_EQ(window.findChildren<CAboutMenu *>().size(), 1);
    EXPECT_FALSE(menus.first()->isVisible());

    window.chrome().helpItemChosen(2);
    EXPECT_EQ(prompter().texts(), QStringList{"需要联网才可以继续访问~"});
}

TEST_F(MainWindowChromeTest, WaitBoxComesAndGoes)
{
    MainWindow window;
    window.show();
    window.on_searching_slot(true);
    ASSERT_NE(window.waitBox(), nullptr);
    EXPECT_TRUE(window.waitBox()->isVisible());
    EXPECT_EQ(window.waitBox()->text(), "搜索中，请稍候...");
    const QPoint placed = window.waitBox()->pos();
    // Asking again while the box is shown must not move it.
    window.showWait(true, "搜索中，请稍候...");
    EXPECT_EQ(window.waitBox()->pos(), placed);
    window.on_searching_slot(false);
    EXPECT_EQ(window.waitBox(), nullptr);
}

TEST_F(MainWindowChromeTest, SharedDialogsGoThroughThePrompter)
{
    EXPECT_TRUE(showMessageBox(nullptr, QMessageBox::Warning, "错误", "x", true));
    EXPECT_TRUE(showTip(nullptr, "y"));
    // The answer is the index of a button: 1 picks "取消", so askQuestion returns false, yet
    // answered is still set.
    prompter().answer(1);
    bool answered = false;
    EXPECT_FALSE(askQuestion(nullptr, QMessageBox::NoIcon, "退出", "z", "关闭", "取消", &answered));
    EXPECT_TRUE(answered);
    const QList<Prompt> &prompts = prompter().prompts();
    ASSERT_EQ(prompts.size(), 3);
    EXPECT_EQ(prompts[0].autoCloseMs, 3000);
    EXPECT_EQ(prompts[0].buttons, QStringList{"确定"});
    EXPECT_EQ(prompts[1].title, "提示");
    EXPECT_EQ(prompts[1].autoCloseMs, 0);
    EXPECT_EQ(prompts[2].buttons, (QStringList{"关闭", "取消"}));
}

} // namespace
