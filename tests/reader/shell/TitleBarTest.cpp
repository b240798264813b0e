/*
 * Clicks through the title bars, menus and small boxes of the shell and checks the signals, texts
 * and sizes that result. The widgets are shown first, because isVisible is false for a child of a
 * hidden window, and spies are set up before the clicks they count. Checks for the network and for
 * a window that fills the desktop are replaced by probes, so those cases don't depend on the
 * machine. Message boxes are recorded by prompter() and read back from there. Several tests also
 * save a screenshot.
 */
#include "reader/shell/TitleBar.h"

#include "reader/shell/AboutMenu.h"
#include "reader/view/AboutTitle.h"
#include "reader/shell/AboutViewer.h"
#include "reader/shell/LoginTitlebar.h"
#include "reader/view/SpriteButton.h"
#include "reader/shell/WXPrompt.h"
#include "tests/reader/support/ReaderTest.h"
#include "tests/reader/support/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{

class TitleBarTest : public readertest::ReaderTest
{
};

// Finds a button by its object name. An unknown name gives null, which the callers use without a
// check, so renaming a tab in CTitleBar means changing the names here.
QPushButton *tab(CTitleBar &bar, const char *name)
{
    return bar.findChild<QPushButton *>(name);
}

TEST_F(TitleBarTest, FullAndReadingForms)
{
    QWidget window;
    window.resize(1100, 700);
    // The window owns the bar and deletes it, so the tests don't.
    auto *bar = new CTitleBar(&window);
    bar->setFixedWidth(1100);
    bar->setUser("张三");
    EXPECT_EQ(bar->userText(), "您好：张三");
    EXPECT_EQ(bar->loginText(), "切换帐号");
    window.show();
    EXPECT_FALSE(readertest::saveScreenshot(*bar, "title-bar-shelf").isEmpty());
    EXPECT_EQ(bar->height(), 66);

    // An empty name means nobody is logged in: the greeting becomes 公众用户 and the button offers 登录
    // instead of 切换帐号.
    bar->setUser("");
    EXPECT_EQ(bar->userText(), "公众用户");
    EXPECT_EQ(bar->loginText(), "登录");
    // The reading form is 32 high instead of 66 and hides the tabs; setShelfMode brings back the
    // full form.
    bar->setFullMode(false, "一本书的书名");
    EXPECT_EQ(bar->height(), 32);
    EXPECT_FALSE(tab(*bar, "shelf")->isVisible());
    EXPECT_FALSE(readertest::saveScreenshot(*bar, "title-bar-reading").isEmpty());
    bar->setShelfMode(true, QString());
    EXPECT_GT(bar->palette().color(QPalette::Window).lightness(), 200);
    EXPECT_EQ(bar->height(), 66);
    EXPECT_TRUE(tab(*bar, "online")->isVisible());
    bar->setHistoryVisible(false);
    EXPECT_FALSE(tab(*bar, "readed")->isVisible());
}

TEST_F(TitleBarTest, TabsAndButtonsEmitTheirSignals)
{
    QWidget window;
    auto *bar = new CTitleBar(&window);
    window.resize(1000, 100);
    window.show();
    QSignalSpy shelf(bar, &CTitleBar::signal_shelf);
    QSignalSpy readed(bar, &CTitleBar::signal_readed);
    QSignalSpy online(bar, &CTitleBar::signal_online);
    QSignalSpy login(bar, &CTitleBar::signal_login);
    QSignalSpy help(bar, &CTitleBar::signal_help);
    QSignalSpy closed(bar, &CTitleBar::signal_close);
    QSignalSpy minimised(bar, &CTitleBar::signal_min);

    // The shelf and history tabs exclude each other, so each click is checked on both.
    QTest::mouseClick(tab(*bar, "readed"), Qt::LeftButton);
    EXPECT_EQ(readed.count(), 1);
    EXPECT_TRUE(tab(*bar, "readed")->isChecked());
    EXPECT_FALSE(tab(*bar, "shelf")->isChecked());
    QTest::mouseClick(tab(*bar, "shelf"), Qt::LeftButton);
    EXPECT_EQ(shelf.count(), 1);
    EXPECT_TRUE(tab(*bar, "shelf")->isChecked());
    QTest::mouseClick(tab(*bar, "online"), Qt::LeftButton);
    EXPECT_EQ(online.count(), 1);

    QList<QToolButton *> buttons = bar->findChildren<QToolButton *>();
    // The buttons are told apart by their order among the children alone: 0 is help, 1 minimise
    // and 3 close. The count guards these indexes against a button added later.
    ASSERT_EQ(buttons.size(), 4);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_EQ(help.count(), 1);
    // The signal carries a point in the bar's own coordinates, 30 left of the button and at the
    // bar's lower edge: a button at x 800 on a bar 66 high gives (770, 66).
    EXPECT_EQ(help[0][0].toPoint(), QPoint(buttons[0]->x() - 30, bar->height()));
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(minimised.count(), 1);
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    bar->setShelfChecked(false);
    EXPECT_TRUE(tab(*bar, "readed")->isChecked());
    bar->setHistoryChecked(true);
    EXPECT_TRUE(tab(*bar, "shelf")->isChecked());

    // This button is found by its label, which reads 切换帐号 here although no user was set. The label
    // is also the signal's argument, so a receiver can tell switching from logging in.
    QPushButton *loginButton = nullptr;
    for (QPushButton *button : bar->findChildren<QPushButton *>())
        if (button->text() == "切换帐号")
            loginButton = button;
    ASSERT_NE(loginButton, nullptr);
    QTest::mouseClick(loginButton, Qt::LeftButton);
    ASSERT_EQ(login.count(), 1);
    EXPECT_EQ(login[0][0].toString(), "切换帐号");
    // None of the clicks above may have raised a message, as the tabs do when offline.
    EXPECT_TRUE(prompter().prompts().isEmpty());
}

// The browser takes the pointer away from the online library's tab without the tab seeing it leave: the
// tab does not stay lit beside the shelf's.
TEST_F(TitleBarTest, TheOnlineLibraryTabIsNotLeftLitAfterItsClick)
{
    QWidget window;
    auto *bar = new CTitleBar(&window);
    window.resize(1000, 100);
    window.show();
    QPushButton *online = tab(*bar, "online");
    QTest::mouseMove(online, QPoint(5, 5));
    QApplication::processEvents();
    // Where the platform moves no pointer, the tab is lit as the pointer over it would light it.
    if (!online->underMouse())
        online->setAttribute(Qt::WA_UnderMouse, true);
    QTest::mouseClick(online, Qt::LeftButton);
    // The bar has to clear the hover mark itself, since no leave event comes. The online tab
    // doesn't take the check either; the shelf's keeps it.
    EXPECT_FALSE(online->underMouse());
    EXPECT_FALSE(online->isChecked());
    EXPECT_TRUE(tab(*bar, "shelf")->isChecked());
    EXPECT_FALSE(readertest::saveScreenshot(window, "title-bar-after-online-library").isEmpty());
}

TEST_F(TitleBarTest, OfflineHistoryKeepsTheShelfAndSaysSoOnce)
{
    QWidget window;
    auto *bar = new CTitleBar(&window);
    // Set before the clicks, as the bar asks the probe when a tab is pressed.
    bar->setOnlineProbe([] { return false; });
    window.show();
    QSignalSpy readed(bar, &CTitleBar::signal_readed);
    QTest::mouseClick(tab(*bar, "readed"), Qt::LeftButton);
    EXPECT_EQ(readed.count(), 0);
    // The click alone would check the history tab, so the bar has to put the check back on the
    // shelf.
    EXPECT_TRUE(tab(*bar, "shelf")->isChecked());
    EXPECT_FALSE(tab(*bar, "readed")->isChecked());
    ASSERT_EQ(prompter().prompts().size(), 1);
    EXPECT_EQ(prompter().prompts()[0].title, "提示");
    EXPECT_EQ(prompter().prompts()[0].text, "需要联网才可以继续访问~");
    QSignalSpy online(bar, &CTitleBar::signal_online);
    QTest::mouseClick(tab(*bar, "online"), Qt::LeftButton);
    EXPECT_EQ(online.count(), 0);
    // The prompts add up over the test: one from the history tab and one from this click.
    EXPECT_EQ(prompter().prompts().size(), 2);
}

TEST_F(TitleBarTest, DraggingMovesTheWindowExceptNearTheRightEdge)
{
    QWidget window;
    window.setGeometry(100, 100, 800, 500);
    auto *bar = new CTitleBar(&window);
    bar->setGeometry(0, 0, 800, 66);
    bool fills = false;
    // The probe holds a reference, so setting fills later in the test changes its answer without
    // installing another probe.
    bar->setFillsDesktopProbe([&fills] { return fills; });
    window.show();
    // The position is read after show, as a window manager may place the window elsewhere than
    // asked; later checks are relative to it.
    const QPoint start = window.pos();

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(400, 30));
    // Built by hand as Qt describes a drag: a move has no button of its own, and the held one is
    // in the buttons argument. From the press at (400, 30) to (430, 50) the window must go 30
    // right and 20 down.
    QMouseEvent move(QEvent::MouseMove, QPointF(430, 50), bar->mapToGlobal(QPoint(430, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(430, 50));

    const QPoint before = window.pos();
    // Four pixels from the right edge a press must not begin a drag, so even a move of several
    // hundred pixels leaves the window in place.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, 30));
    QMouseEvent edgeMove(QEvent::MouseMove, QPointF(100, 50), bar->mapToGlobal(QPoint(100, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &edgeMove);
    EXPECT_EQ(window.pos(), before);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 50));

    // A window that fills the desktop is not dragged; a double click asks to maximise or restore.
    fills = true;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(300, 30));
    // The earlier event still carries its old global point. The window has since moved by (30,
    // 20), so that point lies 100 to the right of this press, and a drag would show.
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(window.pos(), before);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(300, 30));
    QSignalSpy maxRestore(bar, &CTitleBar::signal_maxrestore);
    // A double click also sends ordinary presses and releases; the count of one shows that they
    // don't ask for maximising as well.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_EQ(maxRestore.count(), 1);
}

TEST_F(TitleBarTest, SpriteButtonsShowTheirFrames)
{
    QWidget owner;
    // The picture holds its frames side by side, 32 by 24 each.
    QToolButton *button = SpriteButton::create(&owner, ":/image/Resources/image/close.png", &owner);
    EXPECT_EQ(button->size(), QSize(32, 24));
    EXPECT_EQ(button->iconSize(), QSize(32, 24));
    QImage normal = button->icon().pixmap(32, 24).toImage();
    SpriteButton::setState(button, SpriteButton::Hover);
    QImage hover = button->icon().pixmap(32, 24).toImage();
    SpriteButton::setState(button, SpriteButton::Pressed);
    QImage pressed = button->icon().pixmap(32, 24).toImage();
    // Unchanged keeps whatever frame was shown last, here the pressed one, rather than going back
    // to normal.
    SpriteButton::setState(button, SpriteButton::Unchanged);
    EXPECT_EQ(button->icon().pixmap(32, 24).toImage(), pressed);
    EXPECT_NE(normal, hover);
    EXPECT_EQ(hover, pressed);
    QPixmap sprite(":/image/Resources/image/close.png");
    // Hover and pressed share the second frame, which starts at x 32. Both pictures are converted
    // to one format because QImage can call equal pixels in different formats unequal.
    EXPECT_EQ(hover.convertToFormat(QImage::Format_ARGB32),
              sprite.copy(32, 0, 32, 24).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(TitleBarTest, LoginTitleBarAndWeChatPrompt)
{
    CLoginTitlebar loginBar;
    QSignalSpy minimised(&loginBar, &CLoginTitlebar::signal_min);
    loginBar.resize(460, 30);
    loginBar.show();
    QTest::mouseClick(loginBar.minimizeButton(), Qt::LeftButton);
    EXPECT_EQ(minimised.count(), 1);

    CWXPrompt prompt;
    prompt.resize(390, 240);
    QSignalSpy clicked(&prompt, &CWXPrompt::signal_WXClicked);
    QSignalSpy closed(&prompt, &CWXPrompt::signal_WXClose);
    prompt.show();
    EXPECT_FALSE(readertest::saveScreenshot(prompt, "wechat-prompt").isEmpty());
    // Both buttons use one signal and differ in its argument, true for having an account and false
    // for registering. Closing has its own signal and must not add to the count of two.
    QTest::mouseClick(prompt.haveAccountButton(), Qt::LeftButton);
    QTest::mouseClick(prompt.registerButton(), Qt::LeftButton);
    QTest::mouseClick(prompt.closeButton(), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_TRUE(clicked[0][0].toBool());
    EXPECT_FALSE(clicked[1][0].toBool());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(TitleBarTest, HelpMenuReportsItsEntries)
{
    QWidget window;
    window.resize(400, 300);
    auto *menu = new CAboutMenu(&window);
    menu->setGeometry(200, 66, 120, 130);
    window.show();
    EXPECT_EQ(menu->item(0)->objectName(), "AboutMenuItem");
    EXPECT_EQ(menu->item(1)->text(), "意见反馈");
    EXPECT_EQ(menu->item(2)->objectName(), "UpdateMenuItem");
    QSignalSpy chosen(menu, &CAboutMenu::signal_helpItem);
    // Each entry reports its index, so the third click carries 2.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(menu->item(i), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen[2][0].toInt(), 2);
    EXPECT_FALSE(readertest::saveScreenshot(*menu, "help-menu").isEmpty());
    // The event goes to the window, not the menu: the menu has to watch its parent and hide when
    // that loses focus. Sending it by hand avoids depending on a window manager.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(TitleBarTest, AboutBox)
{
    EXPECT_EQ(CAboutViewer::versionText("1.8"), QString("版本：1.8.0.0(%1位)").arg(sizeof(void *) * 8));
    EXPECT_EQ(CAboutViewer::versionText("1.8.2"), QString("版本：1.8.2.0(%1位)").arg(sizeof(void *) * 8));
    EXPECT_EQ(CAboutViewer::versionText("1.8.2.7"), QString("版本：1.8.2.7(%1位)").arg(sizeof(void *) * 8));

    QWidget main;
    main.resize(900, 600);
    main.show();
    // Lives on the stack although it has a parent; declared after main, it is destroyed first and
    // takes itself off main's list of children. Closing must therefore hide it, not delete it.
    CAboutViewer about(&main);
    about.resize(412, 330);
    about.show();
    // Tied to the program's own version, so this line changes with it.
    EXPECT_TRUE(about.shownVersion().startsWith("版本：1.8.2.0("));
    EXPECT_FALSE(readertest::saveScreenshot(about, "about-box").isEmpty());
    QToolButton *close = about.findChild<CAboutTitle *>()->closeButton();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(TitleBarTest, AboutTitleWithoutATitlePutsCloseAtTheWidth)
{
    CAboutTitle plain(300, ":/image/Resources/image/close.png", QString());
    plain.resize(400, 40);
    plain.show();
    // Makes the layout place its items now; otherwise the x read next could be from before the
    // layout ran.
    plain.layout()->activate();
    // The given width, not the widget's 400, decides where the close button starts.
    EXPECT_EQ(plain.closeButton()->x(), 300);
    QSignalSpy closed(&plain, &CAboutTitle::signal_close);
    QTest::mouseClick(plain.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);

    CAboutTitle titled(300, ":/image/Resources/image/close.png", "软件更新");
    titled.resize(400, 40);
    titled.show();
    EXPECT_NE(titled.findChild<QLabel *>(), nullptr);
}

} // namespace
