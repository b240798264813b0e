// A control's context menu opened by a real right click: one row per item with the text column sized to
// the widest text, placed under the control; a click on a command runs its flow, a click on a separator
// runs nothing, and a right click inside keeps the menu open.

#include "BaseLib/ClientProgram/ContextMenuEntry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/ContextMenuWnd.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QTimer>
#include <QWebView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ctrltest;

namespace
{
// The box starts at (20,20) and is 42 high with its borders. The menu's expected position is
// worked out from these numbers, and the right click at (100,40) must fall inside it.
const char *const kPage = R"(<html><body style="margin:20px;font-size:14px">
<div id="note" style="width:200px;height:40px;border:1px solid #888">右键点这里</div>
</body></html>)";

// The table starts with one row that only sets column widths; the menu writes the text column's
// width to itemWidth. That row has no menuItemType, so the tests' row counts leave it out.
const char *const kMenuPage = R"(<html><head><style>
body { margin: 0; font-size: 14px; font-family: sans-serif; }
#MainTable { border: 1px solid #808080; background: #f6f6f6; }
.menuItemIcon { width: 18px; background: #e4e4e4; }
.menuItemSep { width: 2px; }
.menuItem { padding: 3px 4px; white-space: nowrap; }
.selectedMenuItemIcon, .selectedMenuItemSep, .selectedMenuItem, .selectedMenuItemDropdown { background: #3875d7; color: white; }
.menuSepRow td { height: 3px; font-size: 1px; border-bottom: 1px solid #b0b0b0; }
</style></head><body><table id="MainTable" cellspacing="0" cellpadding="0">
<tr><td></td><td></td><td id="itemWidth"></td><td></td></tr></table></body></html>)";

// The returned item belongs to the group. An empty text adds no expression and an empty flow adds
// no flow, which is how the separator is made.
CExtendData *AddItem(CExtendData *group, char type, const std::string &text, const std::string &flow)
{
    CExtendData *item = group->AddSection(86010);
    item->AddCharItem(66010, type);
    if (!text.empty())
    {
        CExtendData *constant = item->AddSection(DataItem::ExpressionSection)->AddSection(DataItem::FieldProperty);
        constant->AddCharItem(DataItem::parameterType, '0');
        constant->AddStringItem(DataItem::fieldValue, text.c_str());
    }
    if (!flow.empty())
        AddFlow(item, flow, 0);
    return item;
}

class ContextMenuTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        pages.AddPage("/format/system/public/ContextMenu.htm", kMenuPage);
        parser->systemURL = pages.Host();
        LoadPage(kPage);
        ShowPage(QRect(50, 50, 400, 300));
        control = CreateAs(ControlFormat("note", 20).Get());
        ASSERT_TRUE(control);
        // Registered under the id that the menu's position section names.
        parser->controls["note"] = control.Get();
        definition = NewSection(DataItem::RootSection);
        CExtendData *position = definition->AddSection(86001);
        // Places the menu by the control "note", which is why it is expected at the box's lower
        // left corner.
        position->AddCharItem(66001, 'C');
        position->AddStringItem(DataItem::ctrlID, "note");
        CExtendData *group = definition->AddSection(86010);
        AddItem(group, 'C', "打开", "open");
        // The markup in the text must appear literally. It is also the longest text and so sets
        // the column's width.
        AddItem(group, 'C', "复制为<b>很长的</b>一段文字", "copy");
        AddItem(group, 'S', "", "");
        AddItem(group, 'C', "删除", "delete");
        control->SetContextMenuDefinition(definition.Get());
    }
    void TearDown() override
    {
        // The last test has already let go of the control, so it can be null here.
        if (control)
            control->DetachAllEvents();
        control.Reset();
        ControlPageTest::TearDown();
    }
    // The click goes to the native window, not the widget, because Qt makes the context menu event
    // from a right press there; a mouse event sent straight to the widget brings none.
    void RightClickNote() { QTest::mouseClick(view->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(100, 40)); }
    // The control's own menu unless the test shows another one.
    CContextMenuWnd *Menu() const { return shownMenu != nullptr ? shownMenu : control->GetContextMenu(); }
    // Needs a menu window, so it is called only once one has been opened.
    QVariant InMenu(const QString &script) { return Menu()->GetPage()->mainFrame()->evaluateJavaScript(script); }
    // Right-clicks the control, runs the action once the menu shows its rows (inside the menu's own loop),
    // then waits for the loop to end.
    bool OpenAnd(const std::function<void()> &action)
    {
        // The menu runs its own event loop while open, so the action cannot simply follow the
        // click. A timer polls from inside that loop and runs it, and this flag limits it to one
        // run.
        bool done = false;
        QTimer safety;
        safety.setSingleShot(true);
        safety.setInterval(5000);
        // Ends a loop that is still running five seconds after the action began, so a failed click
        // cannot hang the test.
        QObject::connect(&safety, &QTimer::timeout, [&] { control->GetContextMenu()->EndPopupLoop(-99); });
        QTimer poll;
        poll.setInterval(30);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            CContextMenuWnd *menu = control->GetContextMenu();
            if (done || menu == nullptr || !menu->isVisible() || !menu->IsTracking())
                return;
            // Set before the action, because an action that waits runs events, and the poll timer
            // would otherwise start it a second time.
            done = true;
            // However the action goes, this opening's loop ends.
            safety.start();
            action();
        });
        // Started before the click, which may not return until the menu has closed.
        poll.start();
        RightClickNote();
        // Testing done first keeps the null menu of an opening that failed from being used.
        return htmlwndtest::WaitFor([&] { return done && !control->GetContextMenu()->IsTracking(); });
    }
    // Rows are numbered from 0 with the separator included: row 2 is the separator and row 3 "删除".
    // The point is in the coordinates of the menu's view.
    QPoint RowCenter(int row)
    {
        const QVariantList box =
            InMenu(QStringLiteral("(function(){var r=document.querySelectorAll('tr[menuItemType]')[%1]"
                                  ".getBoundingClientRect();return [r.left+r.width/2, r.top+r.height/2];})()")
                       .arg(row))
                .toList();
        return QPoint(box.value(0).toInt(), box.value(1).toInt());
    }

    htmlwndtest::LoopbackPages pages;
    RefPtr<CHtmlCtrl> control;
    RefPtr<CExtendDataSection> definition;
    // Set only by the test whose control is gone while its menu still shows.
    CContextMenuWnd *shownMenu = nullptr;
};
} // namespace

TEST_F(ContextMenuTest, ARightClickOpensTheMenuAndAClickOnACommandRunsItsFlow)
{
    ASSERT_TRUE(control);
    // Taken inside the loop and checked after it, since by then the menu is closed.
    bool keptOpen = false;
    ASSERT_TRUE(OpenAnd([&] {
        CContextMenuWnd *menu = control->GetContextMenu();
        EXPECT_EQ(InMenu(QStringLiteral("document.querySelectorAll('tr[menuItemType]').length")).toInt(), 4);
        // The separator is one of the four rows but has no span, so the texts below are three.
        EXPECT_EQ(InMenu(QStringLiteral("document.querySelectorAll('tr.menuSepRow').length")).toInt(), 1);
        EXPECT_EQ(ToSystem(InMenu(QStringLiteral(
                                      "(function(){var s=document.querySelectorAll('#MainTable span'),t=[];"
                                      "for(var i=0;i<s.length;i++)t.push(s[i].textContent);return t.join('|');})()"))
                               .toString()),
                  "打开|复制为<b>很长的</b>一段文字|删除");
        // Texts are text: no markup of an item reaches the page.
        EXPECT_EQ(InMenu(QStringLiteral("document.querySelectorAll('#MainTable b').length")).toInt(), 0);
        // Each width is rounded down before the largest is taken. Were the widest 151.6 pixels,
        // the menu would report 151 and give the column 161.
        const int widest =
            InMenu(QStringLiteral(
                       "(function(){var w=0,s=document.querySelectorAll('#MainTable span');"
                       "for(var i=0;i<s.length;i++)w=Math.max(w,Math.floor(s[i].getBoundingClientRect().width));"
                       "return w;})()"))
                .toInt();
        EXPECT_EQ(menu->GetWidestText(), widest);
        EXPECT_EQ(InMenu(QStringLiteral("document.getElementById('itemWidth').getAttribute('width')")).toString(),
                  QString::number(widest + 10));
        const QVariantList table =
            InMenu(QStringLiteral("(function(){var r=document.getElementById('MainTable').getBoundingClientRect();"
                                  "return [Math.floor(r.width), Math.floor(r.height)];})()"))
                .toList();
        EXPECT_EQ(menu->width(), table.value(0).toInt() + 4);
        EXPECT_EQ(menu->height(), table.value(1).toInt() + 4);
        // Under the control.
        const QPoint noteBottomLeft = view->mapToGlobal(QPoint(20, 20 + 42));
        EXPECT_NEAR(menu->x(), noteBottomLeft.x(), 2);
        EXPECT_NEAR(menu->y(), noteBottomLeft.y(), 2);
        QTest::mouseMove(menu->GetView(), RowCenter(1));
        QTest::mouseClick(menu->GetView(), Qt::RightButton, Qt::NoModifier, RowCenter(0));
        QTest::qWait(50);
        keptOpen = menu->IsTracking();
        menu->grab().save(htmlwndtest::ScreenshotPath("context-menu.png"));
        // Last in the action, because a left click on a command ends the menu's loop.
        QTest::mouseClick(menu->GetView(), Qt::LeftButton, Qt::NoModifier, RowCenter(1));
    }));
    EXPECT_TRUE(keptOpen) << "a right click inside keeps the menu open";
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(control->GetContextMenu()->isVisible());

    // The second opening reuses the window; a separator runs nothing.
    g_ranFlows.clear();
    ASSERT_TRUE(OpenAnd([&] {
        QTest::mouseClick(control->GetContextMenu()->GetView(), Qt::LeftButton, Qt::NoModifier, RowCenter(2));
    }));
    EXPECT_TRUE(g_ranFlows.empty());
    // Still four rows and not eight, so the second opening did not add its items to the old ones.
    EXPECT_EQ(InMenu(QStringLiteral("document.querySelectorAll('tr[menuItemType]').length")).toInt(), 4);
}

TEST_F(ContextMenuTest, ARowThatNamesAFlowOfNoMenuRunsNothing)
{
    ASSERT_TRUE(control);
    ASSERT_TRUE(OpenAnd([&] {
        // The page rewrites the row to name the control itself, which is a live object but no flow of this menu.
        InMenu(
            QStringLiteral("document.querySelectorAll('tr[menuItemType]')[0].setAttribute('programFlowSection','%1')")
                .arg(CHandleTable::HandleOf(control.Get())));
        QTest::mouseClick(control->GetContextMenu()->GetView(), Qt::LeftButton, Qt::NoModifier, RowCenter(0));
    }));
    EXPECT_TRUE(g_ranFlows.empty());
}

TEST_F(ContextMenuTest, AMenuWithoutDefinitionSaysWhatIsMissing)
{
    CContextMenuWnd menu(control.Get(), "x_MENU", nullptr);
    // Fails with -1 and a message, without waiting for a menu to close.
    EXPECT_EQ(menu.TrackPopup(true), -1);
    EXPECT_EQ(menu.GetErrorText(), "弹出菜单操作必须提供菜单的弹出位置和菜单项等参数");
}

TEST_F(ContextMenuTest, AMenuWhoseControlIsGoneBeforeItOpensRunsNoFlowOnIt)
{
    ASSERT_TRUE(control);
    definition->AddStringItem(DataItem::RUID, "NOTE_MENU");
    // Opened through the parser, which keeps the menu in its own list. The call returns while the
    // menu's page is still loading, and that leaves time to drop the control.
    ASSERT_EQ(parser->TrackPopupMenu(control.Get(), definition.Get()), 0) << parser->GetErrorMessage();
    ASSERT_EQ(parser->GetContextMenuCount(), 1u);
    // Kept here because the menu can no longer be reached through the control below; InMenu and
    // RowCenter then use this one.
    shownMenu = parser->GetContextMenu(0)->GetWindow();
    // The page lets go of the control while its menu's page is still loading; the menu stays the page's.
    const std::int32_t handle = CHandleTable::HandleOf(control.Get());
    control->DetachAllEvents();
    parser->controls.erase("note");
    control.Reset();
    // The handle, read while the control lived, now finds nothing: no reference was left, not even
    // one held by the menu.
    ASSERT_EQ(CHandleTable::ObjectOf(handle), nullptr);
    bool clicked = false;
    QTimer poll;
    poll.setInterval(30);
    // The same polling as OpenAnd, which cannot be used here because it asks the control for the
    // menu.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clicked || !shownMenu->isVisible() || !shownMenu->IsTracking())
            return;
        clicked = true;
        QTest::mouseClick(shownMenu->GetView(), Qt::LeftButton, Qt::NoModifier, RowCenter(0));
    });
    poll.start();
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return clicked && !shownMenu->IsTracking(); }));
    // The click on "打开" closes the menu, but its flow has no control to run on.
    EXPECT_TRUE(g_ranFlows.empty());
}
