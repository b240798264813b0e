// A two-level menu loaded for the user, in a host window with no test code playing the menu frame's host:
// the owner page's form parser makes the drop-down menu, the menu page names its own format and gets its
// parser from the window, which attaches to the menu and builds the items: commands of the top menu, an
// entry opening a sub-menu after its hover delay, the sub-menu's commands and a separator, each of its own
// item type, each command running its flow.

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/MenuItemCtrl.h"
#include "BaseLib/HtmlCtrl/UserMenuLoader.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"
#include "tests/BaseLibHtml/ClientProgram/ParserTestSupport.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/HostedFormatSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/FormsServerFixture.h"

#include <QImage>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using testsupport::FormsServerFixture;

constexpr int kMenuItemSection = 86010;
constexpr int kMenuItemType = 66010;
const char *const kLoadMenuPage = "system/Format/LoadMenu.aspx";

// Our own menu page: the items go into "menuItems"; a sub-menu's list follows the entry that opens it.
const char *const kMenuPage = R"(<html><head><meta charset="gbk"><style>
body { margin: 0; font-size: 13px; font-family: "WenQuanYi Micro Hei", sans-serif; }
.item { padding: 3px 12px; cursor: default; }
.opener:after { content: " \25B8"; }
.subMenu { margin-left: 16px; border-left: 2px solid #3875d7; }
.separator { border-top: 1px solid #aaa; margin: 3px 8px; }
</style></head><body><div id="menuItems"></div>
<object id="FormatLoader" style="display:none" ctrlFmtURL="../format2/MENUPAGE.xml"></object></body></html>)";

// The owner form: the drop-down menu menu1 showing the user's menu M1.
RefPtr<CExtendDataSection> OwnerFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("OWNER", "图书");
    hostedtest::NameParserComponent(format.Get());
    CExtendData *control = format->AddSection(70001);
    control->AddStringItem(DataItem::ctrlID, "menu1");
    control->AddInt4Item(DataItem::ctrlType, CHtmlDropDownMenuCtrl::kCtrlType);
    control->AddSection(DataItem::URLSection)->SetString(DataItem::RUID, "M1");
    return format;
}

RefPtr<CExtendDataSection> MenuPageFormat()
{
    RefPtr<CExtendDataSection> format = parsertest::NewFormat("MENUPAGE", "菜单页");
    hostedtest::NameParserComponent(format.Get());
    return format;
}

// An entry with a caption, a menu item type and, for commands, a flow labelled with the caption.
CExtendData *AddEntry(CExtendData *menu, const char *caption, char type)
{
    CExtendData *entry = menu->AddSection(kMenuItemSection);
    entry->SetChar(kMenuItemType, type);
    if (type == 'S')
        return entry;
    CExtendData *text = entry->AddSection(DataItem::ExpressionSection)->AddSection(23009);
    text->SetChar(3040, '0');
    text->SetString(3015, caption);
    if (type == 'C')
        ctrltest::AddFlow(entry, caption, 0);
    return entry;
}

// The user's menu as the menu server page answers it: 打开, 导出 (为PDF, a separator, 为文本), 关闭.
RefPtr<CExtendDataSection> TwoLevelMenu()
{
    RefPtr<CExtendDataSection> reply = parsertest::NewSection(DataItem::RootSection);
    CExtendData *menu = reply->AddSection(kMenuItemSection);
    AddEntry(menu, "打开", 'C');
    CExtendData *exportEntry = AddEntry(menu, "导出", 'P');
    AddEntry(exportEntry, "导出为PDF", 'C');
    AddEntry(exportEntry, "", 'S');
    AddEntry(exportEntry, "导出为文本", 'C');
    AddEntry(menu, "关闭", 'C');
    return reply;
}

class NestedMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterHtmlDropDownMenuCtrlType();
        server.SetRecordFile("format/release/format2/OWNER.xml", OwnerFormat().Get());
        server.SetRecordFile("format/release/format2/MENUPAGE.xml", MenuPageFormat().Get());
        server.SetRecordFile(kLoadMenuPage, TwoLevelMenu().Get());
        server.SetFile("format/release/format1/owner.htm",
                       "<html><body style='margin:4px'><iframe id='menu1' "
                       "style='width:240px;height:190px;border:1px solid #889'></iframe></body></html>");
        server.SetFile("format/release/format1/dropdownmenu.htm", kMenuPage);
        window = std::make_unique<CHtmlWnd>();
        window->SetFormatURL(server.URL("format/release/format2/OWNER.xml"));
        ASSERT_EQ(window->Create(QRect(0, 0, 260, 210)), 0);
        window->show();
        window->Navigate2(server.URL("format/release/format1/owner.htm"));
    }
    void TearDown() override
    {
        window.reset();
        SetUserMenuLoader(nullptr);
    }

    CHtmlDropDownMenuCtrl *Menu() const
    {
        auto *owner = dynamic_cast<CWindowParser *>(window->GetParser());
        return owner != nullptr ? dynamic_cast<CHtmlDropDownMenuCtrl *>(owner->FindHtmlCtrl("menu1", 1)) : nullptr;
    }
    QWebFrame *MenuFrame() const
    {
        const QList<QWebFrame *> frames = window->GetPage()->mainFrame()->childFrames();
        return frames.isEmpty() ? nullptr : frames.first();
    }
    QVariant RunInMenu(const QString &script) const { return MenuFrame()->evaluateJavaScript(script); }
    QString Display(const std::string &id) const
    {
        return RunInMenu(QStringLiteral("document.getElementById('%1').style.display").arg(QString::fromStdString(id)))
            .toString();
    }
    void Fire(const char *id, const char *event) const
    {
        RunInMenu(QStringLiteral("document.getElementById('%1').dispatchEvent(new Event('%2'))")
                      .arg(QLatin1String(id), QLatin1String(event)));
    }

    ctrltest::FlowAndSwitchScope flows;
    FormsServerFixture server;
    std::unique_ptr<CHtmlWnd> window;
};

TEST_F(NestedMenuTest, TheUsersTwoLevelMenuIsBuiltWithItsItemTypesAndItsCommandsRun)
{
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Menu() != nullptr && Menu()->GetPageItems().Items().size() == 6; }));
    CHtmlDropDownMenuCtrl *menu = Menu();
    EXPECT_EQ(window->GetFrameParser(MenuFrame()), menu->GetMenuParser());
    EXPECT_EQ(server.Count(kLoadMenuPage), 1);

    struct Expected
    {
        const char *id;
        std::int32_t type;
        const char *caption;
        int parent;
    };
    const Expected expected[] = {
        {"menu1_menuItem_0", 50180, "打开", -1},        {"menu1_menuItem_1", 50182, "导出", -1},
        {"menu1_menuItem_1_0", 50183, "导出为PDF", 1},  {"menu1_menuItem_1_1", 50184, "", 1},
        {"menu1_menuItem_1_2", 50183, "导出为文本", 1}, {"menu1_menuItem_2", 50180, "关闭", -1}};
    const auto &items = menu->GetPageItems().Items();
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        const Expected &want = expected[index];
        EXPECT_EQ(items[index]->GetCtrlID(), want.id);
        EXPECT_EQ(items[index]->GetCtrlType(), want.type) << want.id;
        EXPECT_EQ(items[index]->CheckCtrlType(CHtmlMenuItemCtrl::kCtrlType), 0) << want.id;
        EXPECT_EQ(ctrltest::ToSystem(
                      RunInMenu(QStringLiteral("document.getElementById('%1').innerText").arg(QLatin1String(want.id)))
                          .toString()),
                  want.caption);
        EXPECT_EQ(menu->GetPageItems().ParentOf(items[index].Get()),
                  want.parent < 0 ? nullptr : items[static_cast<std::size_t>(want.parent)].Get())
            << want.id;
        EXPECT_EQ(menu->GetMenuParser()->FindControl(want.id, 1), items[index].Get()) << want.id;
    }
    // The sub-menu's list follows the entry that opens it and stays hidden until the entry's timer fires.
    const std::string subMenu = menu->GetPageItems().SubMenuID(items[1].Get());
    EXPECT_EQ(subMenu, "menu1_subMenu_1");
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_1').nextElementSibling.id")).toString(),
              QString::fromStdString(subMenu));
    EXPECT_EQ(
        RunInMenu(QStringLiteral("document.getElementById('%1').children.length").arg(QString::fromStdString(subMenu)))
            .toInt(),
        3);
    EXPECT_EQ(Display(subMenu), QStringLiteral("none"));

    Fire("menu1_menuItem_1", "mouseover");
    EXPECT_EQ(menu->GetActiveItem(), items[1].Get());
    EXPECT_EQ(Display(subMenu), QStringLiteral("none"));
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Display(subMenu).isEmpty(); }));
    // Resting on an item of the sub-menu keeps it open; its command runs its own flow.
    Fire("menu1_menuItem_1", "mouseout");
    Fire("menu1_menuItem_1_2", "mouseover");
    EXPECT_EQ(menu->GetActiveItem(), items[4].Get());
    EXPECT_TRUE(Display(subMenu).isEmpty());
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(htmlwndtest::ScreenshotPath("nested_menu_open.png")));
    RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_1_2').click()"));
    EXPECT_EQ(ctrltest::Count("导出为文本"), 1);
    EXPECT_EQ(ctrltest::Count("导出为PDF"), 0);

    // Moving to another entry of the top menu closes the sub-menu at once.
    Fire("menu1_menuItem_1_2", "mouseout");
    Fire("menu1_menuItem_2", "mouseover");
    EXPECT_EQ(Display(subMenu), QStringLiteral("none"));
    RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_2').click()"));
    RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_0').click()"));
    EXPECT_EQ(ctrltest::Count("关闭"), 1);
    EXPECT_EQ(ctrltest::Count("打开"), 1);

    // Deleting the items takes the sub-menu's list with them.
    EXPECT_EQ(menu->InvokeMethod(menu, "DeleteAllItems", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menuItems').children.length")).toInt(), 0);
    EXPECT_EQ(menu->GetMenuParser()->FindControl("menu1_menuItem_1_0", 1), nullptr);
}

TEST_F(NestedMenuTest, TheSubMenuTimerFindsItsListWhateverCharactersItsIdHas)
{
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Menu() != nullptr && Menu()->GetPageItems().Items().size() == 6; }));
    auto *opener = dynamic_cast<CHtmlMenuItem50182Ctrl *>(Menu()->GetPageItems().Items()[1].Get());
    ASSERT_NE(opener, nullptr);
    const std::string oddID = "m\"1'\\ 菜单";
    RunInMenu(QStringLiteral("var d=document.createElement('div');d.id='m\"1\\'\\\\ ' + '\u83DC\u5355';"
                             "d.style.display='none';document.body.appendChild(d);"));
    opener->SetSubMenuID(oddID);
    std::string script;
    ASSERT_EQ(opener->GetPopupScript(script), 0);
    EXPECT_EQ(script.find('\''), std::string::npos);
    // The timer's text as the item writes it, read the way setTimeout reads it.
    RunInMenu(QString::fromLatin1("eval('%1');").arg(QString::fromLatin1(script.c_str())));
    EXPECT_TRUE(RunInMenu(QStringLiteral("document.getElementById('m\"1\\'\\\\ ' + '\u83DC\u5355').style.display"))
                    .toString()
                    .isEmpty());
}

TEST_F(NestedMenuTest, MenusNestedBeyondTheBoundAreNotBuilt)
{
    RefPtr<CExtendDataSection> reply = parsertest::NewSection(DataItem::RootSection);
    CExtendData *level = reply->AddSection(kMenuItemSection);
    for (int depth = 0; depth <= CMenuPageItems::kDeepestSubMenu + 3; ++depth)
        level = AddEntry(level, "层", 'P');
    server.SetRecordFile(kLoadMenuPage, reply.Get());
    ASSERT_TRUE(htmlwndtest::WaitFor([&] { return Menu() != nullptr && Menu()->GetMenuParser() != nullptr; }));
    EXPECT_EQ(Menu()->InvokeMethod(Menu(), "ResetCtrlFmt", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Menu()->GetPageItems().Items().size(), static_cast<std::size_t>(CMenuPageItems::kDeepestSubMenu + 1));
}
} // namespace
