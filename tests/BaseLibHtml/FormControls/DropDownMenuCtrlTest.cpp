// The drop-down menu against the loopback forms server: the frame shows the menu page with the menu query,
// the menu page's parser receives the menu downloaded for the user as "_ctrlFmt_", and the menu items
// show their status, highlight, time their sub-menus and run their flows when clicked.

#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/ClientProgram/PageParser.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/MenuItemCtrl.h"
#include "BaseLib/HtmlCtrl/UserMenuLoader.h"
#include "BaseLib/HtmlDOM/HtmlDataTypes.h"
#include "BaseLib/HtmlDOM/PageBridge.h"
#include "tests/BaseLibHtml/FormControls/FormCtrlTestSupport.h"
#include "tests/support/FormsServerFixture.h"
#include "tests/support/HtmlCallRecord.h"

#include <QUrlQuery>
#include <QWebElement>

using namespace formctrltest;
using testsupport::FormsServerFixture;

namespace
{
// The frame's id is the id that MenuFormat() gives the control, which ties the two together. It is
// the page's sole child frame, so MenuFrame() can take the first one.
const char *const kPage = R"(<html><body>
<iframe id="menu1" style="width:220px;height:160px;border:1px solid #889"></iframe>
</body></html>)";

// Our own menu page: the items the menu page's parser turns into item controls.
const char *const kMenuPage = R"(<html><head><meta charset="utf-8"><style>
body { margin: 0; font-size: 13px; font-family: "WenQuanYi Micro Hei", sans-serif; }
.item { padding: 4px 12px; cursor: default; }
.item:hover { background: #3875d7; color: white; }
</style></head><body>
<div id="miOpen" class="item">打开</div><div id="miHidden" class="item">隐藏项</div><div id="miUser" class="item">用户功能</div>
<div id="menuItems"></div>
</body></html>)";

// The page engine fetches pages of the system address, which is the loopback forms server's as it is the
// address of every server page: a page shown from another address would make that address the system's.
const char *const kMenuPagePath = "/app/format/release/format1/dropdownmenu.htm";
// One name serves for both the prepared reply and the request count. The reply has to be set
// before the step that downloads the menu.
const char *const kLoadMenuPage = "system/Format/LoadMenu.aspx";
const char *const kMenuPageStart = "菜单页启动";

// Marks a menu, and also the definition that holds menus, so one such section can lie inside
// another.
constexpr int kMenuSection = 86009;
// Used at two levels: for the container of a menu's items and again for each item inside it.
constexpr int kMenuItemSection = 86010;
// The tests read this flag back to tell a downloaded menu from one still to be loaded.
constexpr int kLoadFlag = 50006;

// A menu as the menu server page keeps it: a MenuItemSection with one entry per title.
RefPtr<CExtendDataSection> MenuReply(const std::vector<std::string> &titles)
{
    RefPtr<CExtendDataSection> reply = ctrltest::NewSection(20015);
    // Container and entries share one section number, so the depth tells them apart: FindChild on
    // the reply gives the container, and GetChildAt(0) on that gives the first item. Two titles
    // give one container with two entries, each title stored as the entry's RUID.
    CExtendData *menu = reply->AddSection(kMenuItemSection);
    for (const std::string &title : titles)
    {
        CExtendData *item = menu->AddSection(kMenuItemSection);
        item->SetString(DataItem::RUID, title);
    }
    return reply;
}

// Holds a page with a menu frame, the loopback server that answers menu downloads, and at most one
// parser for the menu page. A test makes the control with MakeMenu(), then calls StartMenuPage()
// to attach a bare parser itself, or StartMenuPageParser() to let the parser attach during its own
// start-up. Both fill child and childDocument.
class DropDownMenuTest : public FormCtrlTest
{
protected:
    void SetUp() override
    {
        // The first setting is process-wide and is cleared in TearDown(); the parser is given the
        // same address so that both name one server.
        SetProcessSystemURL(server.SystemURL());
        parser->systemURL = server.SystemURL();
        // With & and = in the user id, an unescaped query would gain an admin parameter of its
        // own. The tests expect U1%26admin%3d1 instead.
        parser->GetDesktopInfo()->SetUserID("U1&admin=1");
        const QUrl system(QString::fromStdString("http://" + server.SystemURL()));
        CPageBridge::Install(page.Page(), system.resolved(QUrl(QStringLiteral("/"))));
        page.Add(QString::fromLatin1(kMenuPagePath), ctrltest::FromSystem(kMenuPage));
        page.Add(QStringLiteral("/page.htm"), ctrltest::FromSystem(kPage));
        parsertest::EnsureParserClasses();
        RegisterHtmlDataTypes();
        RegisterBasicCtrlTypes();
        ASSERT_TRUE(page.Load(system.resolved(QUrl(QStringLiteral("/page.htm"))).toString()));
        // Attaching follows the load, so that the document wraps the loaded page with its menu1
        // element before the parser and its controls use it.
        ASSERT_EQ(document->AttachFrame(page.Frame()), 0);
        parser->SetDisplayDocument(document.Get());
        RegisterFormInputCtrlTypes();
        RegisterHtmlDropDownMenuCtrlType();
    }
    void TearDown() override
    {
        FormCtrlTest::TearDown();
        // A test that never started the menu page has no child. Otherwise the parser lets go of
        // its document before its reference is dropped.
        if (child)
        {
            child->SetDisplayDocument(nullptr);
            child.Reset();
        }
        // Process-wide settings outlive the fixture, while the server goes with it; left set, the
        // next test would begin with the address of a server that is gone.
        SetProcessSystemURL("");
        SetUserMenuLoader(nullptr);
    }
    RefPtr<CExtendDataSection> MenuFormat()
    {
        return ctrltest::ControlFormat("menu1", CHtmlDropDownMenuCtrl::kCtrlType);
    }
    // A URL entry naming a menu kept on the server.
    static void AddMenuEntry(CExtendData *format, const std::string &ruid)
    {
        format->AddSection(20020)->SetString(DataItem::RUID, ruid);
    }
    // A URL entry whose address is an expression.
    static void AddAddressEntry(CExtendData *format, const std::string &address)
    {
        // The text sits in a constant section, 23009, below two nested 20020 sections, with '0' in
        // item 3040 and the text in item 3015. The item caption further down uses the same
        // constant form.
        CExtendData *constant = format->AddSection(20020)->AddSection(20020)->AddSection(23009);
        constant->SetChar(3040, '0');
        constant->SetString(3015, address);
    }
    // The menu control, known to its page's parser by its id as the window parser knows its controls.
    RefPtr<CHtmlDropDownMenuCtrl> MakeMenu(CExtendData *format)
    {
        // Making the control can fail; null is then passed on, and each caller asserts the result
        // before using it.
        RefPtr<CHtmlDropDownMenuCtrl> menu = Make<CHtmlDropDownMenuCtrl>(format);
        if (menu)
            parser->controls[menu->GetCtrlID()] = menu.Get();
        return menu;
    }
    QWebFrame *MenuFrame()
    {
        const QList<QWebFrame *> frames = page.Frame()->childFrames();
        return frames.isEmpty() ? nullptr : frames.first();
    }
    bool MenuLoaded()
    {
        // A frame exists before its page has arrived, so the check looks for an element that the
        // menu page brings with it.
        QWebFrame *frame = MenuFrame();
        return frame != nullptr && !frame->findFirstElement(QStringLiteral("#miOpen")).isNull();
    }
    // The menu page's parser, attached as the menu page does once it has started.
    std::int32_t StartMenuPage()
    {
        // The page loads while events are pumped. The codes -2 for no menu page and -3 for no
        // document keep these failures apart from the -1 of a refused attach.
        if (!parsertest::PumpUntil([&] { return MenuLoaded(); }))
            return -2;
        child = MakeRef<parsertest::TestParser>();
        childDocument = MakeRef<CHtmlDocument>();
        if (childDocument->AttachFrame(MenuFrame()) != 0)
            return -3;
        child->SetDisplayDocument(childDocument.Get());
        // The address is read from the running page, so the attach works with the query that the
        // control really built, not with one written for the test.
        const std::string address = MenuFrame()->evaluateJavaScript(QStringLiteral("location.href")).toString().toStdString();
        return CHtmlDropDownMenuCtrl::AttachToOwnerMenu(child.Get(), address);
    }
    // What the frame's host does once the menu page has loaded: a parser for it with its own format and the
    // page's address parameters (less the one named "without"), started. Its start-up flow counts its runs.
    std::int32_t StartMenuPageParser(const std::string &without = std::string())
    {
        if (!parsertest::PumpUntil([&] { return MenuLoaded(); }))
            return -2;
        child = MakeRef<parsertest::TestParser>();
        childDocument = MakeRef<CHtmlDocument>();
        if (childDocument->AttachFrame(MenuFrame()) != 0)
            return -3;
        child->SetDisplayDocument(childDocument.Get());
        const RefPtr<CExtendDataSection> format = parsertest::NewFormat("MENUPAGE", "菜单页");
        // The flow lies in the init section of the parser's format, so it runs within
        // Initialize(), and ctrltest::Count() then tells how often.
        ctrltest::AddFlow(format->AddSection(DataItem::ParserSection)->AddSection(DataItem::InitSection),
                          kMenuPageStart, 0);
        child->SetCtrlFormat(format.Get());
        std::vector<std::pair<std::string, std::string>> parameters;
        // The parameters are taken from the frame's address and decoded to plain text. An empty
        // "without" matches no name and lets all of them through; "wndType" holds back just that
        // one.
        const QUrlQuery query(QUrl(RunInMenu(QStringLiteral("location.href")).toString()));
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
            if (name.toStdString() != without)
                parameters.emplace_back(name.toStdString(), value.toStdString());
        // Format and parameters must be in place before Initialize(), because the attach to the
        // owner menu happens inside it; nothing here calls AttachToOwnerMenu(). The result 0 says
        // only that the parser was started. Whether it attached is read from GetMenuParser().
        child->SetHostParameters(parameters);
        child->Initialize();
        return 0;
    }
    // The menu definition the menu page's parser received; null when it received none.
    CExtendData *ReceivedMenu()
    {
        CBase *object = nullptr;
        // Null stands for three cases: no menu page was started, the parser has no such parameter,
        // or the parameter is not a CExtendData.
        if (!child || child->GetParameterObject("_ctrlFmt_", object) != 0)
            return nullptr;
        return dynamic_cast<CExtendData *>(object);
    }
    RefPtr<CHtmlMenuItemCtrl> MakeItem(const char *id, CExtendData *record, CHtmlDropDownMenuCtrl *menu)
    {
        RefPtr<CHtmlMenuItemCtrl> item;
        try
        {
            // The new control is adopted by a local reference that ends with the try block, so
            // KeepRef takes a second one to keep the item alive. A control of another type leaves
            // item null through the cast.
            RefPtr<CHtmlCtrl> made = AdoptRef(
                CreateCtrlFromFormat(ctrltest::ControlFormat(id, CHtmlMenuItemCtrl::kCtrlType).Get(), child.Get()));
            item = KeepRef(dynamic_cast<CHtmlMenuItemCtrl *>(made.Get()));
        }
        catch (const CThrow &failure)
        {
            // A throw becomes a test failure and a null result, and the caller's own assertion on
            // the item then ends the test.
            ADD_FAILURE() << failure.GetErrorText();
        }
        if (item)
        {
            item->SetItemRecord(record);
            item->SetOwnerMenu(menu);
            // Outside the try block, made is the fixture's list again and not the local of the
            // same name above.
            made.push_back(KeepRef<CHtmlCtrl>(item.Get()));
        }
        return item;
    }
    // The frame is used without a null check, so the menu page must have loaded first; both start
    // functions wait for that.
    QVariant RunInMenu(const QString &script) { return MenuFrame()->evaluateJavaScript(script); }

    FormsServerFixture server;
    RefPtr<parsertest::TestParser> child;
    RefPtr<CHtmlDocument> childDocument;
};
} // namespace

TEST_F(DropDownMenuTest, TheMenuTypesExistOnlyWhenTheHostRegistersThem)
{
    // Types with parent -1 are checked against themselves and the others against their parent: 190
    // is asked about 190, while 50182 must answer 0 for 50180.
    for (const auto &[type, parent] : {std::pair{190, -1}, std::pair{50180, -1}, std::pair{50182, 50180},
                                       std::pair{50183, 50180}, std::pair{50184, 50180}})
    {
        const CHtmlCtrlTypeRecord *record = FindCtrlTypeRecord(type);
        ASSERT_NE(record, nullptr) << type;
        EXPECT_EQ(record->parent, parent) << type;
        const RefPtr<CHtmlCtrl> made = AdoptRef(record->creator());
        EXPECT_EQ(made->GetCtrlType(), type);
        EXPECT_EQ(made->CheckCtrlType(parent < 0 ? type : parent), 0);
    }
}

TEST_F(DropDownMenuTest, TheMenuPageReceivesTheMenuDownloadedForTheUser)
{
    RefPtr<CExtendDataSection> format = MenuFormat();
    AddMenuEntry(format.Get(), "M1");
    server.SetRecordFile(kLoadMenuPage, MenuReply({"打开", "关闭"}).Get());
    const RefPtr<CHtmlDropDownMenuCtrl> menu = MakeMenu(format.Get());
    ASSERT_TRUE(menu);
    // parentParser is the handle number of a live parser, so the expected address can only be put
    // together at run time. The backslashes of the registry key appear escaped as %5c.
    const std::string expected =
        "http://" + server.SystemURL() +
        "/format/release/format1/dropdownmenu.htm?wndType=M&MenuWndID=menu1&desktopID=&parentParser=" +
        std::to_string(CHandleTable::HandleOf(parser.Get())) + "&desktopRegKey=SOFTWARE%5cTivraSoft%5cDesktops";
    EXPECT_EQ(menu->GetMenuPageURL(), expected);
    // Making the control only builds the address. The download comes when the menu page attaches,
    // as the count of 1 below confirms.
    EXPECT_EQ(server.Count(kLoadMenuPage), 0);

    ASSERT_EQ(StartMenuPage(), 0) << (child ? child->GetErrorMessage() : std::string("no menu page"));
    EXPECT_EQ(menu->GetMenuParser(), child.Get());
    EXPECT_EQ(child->GetParentParser(), parser.Get());
    ASSERT_EQ(server.Count(kLoadMenuPage), 1);
    for (const testsupport::FormsRequest &request : server.Log())
    {
        if (EqualsNoCase(request.page, kLoadMenuPage))
        {
            EXPECT_EQ(request.query, "MenuRUID=M1&UserRUID=U1%26admin%3d1&PostIDs=");
        }
    }
    CExtendData *received = ReceivedMenu();
    ASSERT_NE(received, nullptr);
    // The same object is expected, not an equal copy: the menu page's parser works on the
    // control's own definition.
    EXPECT_EQ(received, menu->GetMenuDefinition());
    ASSERT_EQ(received->GetChildCount(), 1);
    const RefPtr<CExtendData> downloaded = AdoptRef(received->GetChildAt(0));
    EXPECT_EQ(downloaded->GetID(), kMenuSection);
    char flag = 0;
    downloaded->GetChar(kLoadFlag, flag, 0);
    // The default passed to GetChar is 0, so 'D' can only come from a stored flag.
    EXPECT_EQ(flag, 'D');
    EXPECT_EQ(downloaded->GetChildCount() >= 2, true);

    // Script calls reach the menu page; "ResetCtrlFmt" loads and hands the menu again.
    EXPECT_EQ(menu->InvokeMethod(menu.Get(), "ResetCtrlFmt", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(server.Count(kLoadMenuPage), 2);
    EXPECT_EQ(ReceivedMenu(), menu->GetMenuDefinition());
    // There is still one child after the second download, so a reload replaces the earlier menu
    // instead of adding to it.
    EXPECT_EQ(menu->GetMenuDefinition()->GetChildCount(), 1);
}

namespace
{
// One way of starting the menu page: whether the server refuses the menu, which address parameter
// is held back (empty for none), and whether the parser should end up attached to its menu.
struct MenuStartCase
{
    const char *name;
    bool refused;
    const char *without;
    bool attaches;
};

class DropDownMenuStartTest : public DropDownMenuTest, public testing::WithParamInterface<MenuStartCase>
{
};
} // namespace

TEST_P(DropDownMenuStartTest, TheMenuPageAttachesToItsMenuWhenItStartsAndStartsOnce)
{
    const MenuStartCase &test = GetParam();
    RefPtr<CExtendDataSection> format = MenuFormat();
    AddMenuEntry(format.Get(), "M1");
    RefPtr<CExtendDataSection> refusal = ctrltest::NewSection(20015);
    refusal->SetString(40, "没有菜单权限");
    server.SetRecordFile(kLoadMenuPage, test.refused ? refusal.Get() : MenuReply({"打开"}).Get());
    const RefPtr<CHtmlDropDownMenuCtrl> menu = MakeMenu(format.Get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(StartMenuPageParser(test.without), 0);
    EXPECT_EQ(menu->GetMenuParser(), test.attaches ? child.Get() : nullptr);
    // The link to the parent parser does not depend on the menu: it is expected in all four cases,
    // even with wndType or MenuWndID held back.
    EXPECT_EQ(child->GetParentParser(), parser.Get());
    // A refused download still leaves the parser attached, but without a menu. In the case
    // "refused", attaches and refused are both true, so received is false and ReceivedMenu() must
    // be null.
    const bool received = test.attaches && !test.refused;
    EXPECT_EQ(ReceivedMenu(), received ? menu->GetMenuDefinition() : nullptr);
    // The start-up ran once, after the menu was in place when there was one.
    EXPECT_EQ(ctrltest::Count(kMenuPageStart), 1);
    menu->DetachAllEvents();
}

INSTANTIATE_TEST_SUITE_P(Starts, DropDownMenuStartTest,
                         testing::Values(MenuStartCase{"received", false, "", true},
                                         MenuStartCase{"refused", true, "", true},
                                         MenuStartCase{"notAMenuPage", false, "wndType", false},
                                         MenuStartCase{"noMenuNamed", false, "MenuWndID", false}),
                         [](const testing::TestParamInfo<MenuStartCase> &info) { return std::string(info.param.name); });

TEST_F(DropDownMenuTest, TheMenuPageBuildsItsItemsFromTheMenuItReceivedAndDeletesThemAllTogether)
{
    RefPtr<CExtendDataSection> format = MenuFormat();
    AddMenuEntry(format.Get(), "M1");
    RefPtr<CExtendDataSection> reply = MenuReply({"打开", "隐藏"});
    // The items are changed inside the reply before it is handed to the server: the first gets a
    // caption and a flow, the second the status 'H'.
    RefPtr<CExtendData> items = AdoptRef(reply->FindChild(kMenuItemSection));
    RefPtr<CExtendData> open = AdoptRef(items->GetChildAt(0));
    // A caption is shown in place of the RUID: the first item reads 打开图书 although its RUID is 打开.
    // The item 甲 of the later menu has no caption and shows its RUID.
    CExtendData *caption = open->AddSection(23030)->AddSection(23009);
    caption->SetChar(3040, '0');
    caption->SetString(3015, "打开图书");
    ctrltest::AddFlow(open.Get(), "打开图书", 0);
    RefPtr<CExtendData> hidden = AdoptRef(items->GetChildAt(1));
    hidden->AddSection(25025)->SetChar(DataItem::statusFlag, 'H');
    server.SetRecordFile(kLoadMenuPage, reply.Get());
    const RefPtr<CHtmlDropDownMenuCtrl> menu = MakeMenu(format.Get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(StartMenuPageParser(), 0);

    // The hidden item counts too. It gets a control and an element and is merely not displayed.
    ASSERT_EQ(menu->GetPageItems().Items().size(), 2u);
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menuItems').children.length")).toInt(), 2);
    // Element ids join the menu's id and the item's index from 0, so the two items of menu1 are
    // menu1_menuItem_0 and menu1_menuItem_1.
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_0').innerText")).toString(),
              QStringLiteral("打开图书"));
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_1').style.display")).toString(),
              QStringLiteral("none"));
    EXPECT_NE(child->FindControl("menu1_menuItem_0", 1), nullptr);
    // The events are sent to the page's element and not to the control, so the link from element
    // to item control is tested as well.
    RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_0').dispatchEvent(new Event('mouseover'))"));
    EXPECT_EQ(menu->GetActiveItem(), menu->GetPageItems().Items()[0].Get());
    RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_0').click()"));
    EXPECT_EQ(ctrltest::Count("打开图书"), 1);

    // A new menu replaces the items; deleting them all empties the list.
    server.SetRecordFile(kLoadMenuPage, MenuReply({"甲"}).Get());
    EXPECT_EQ(menu->InvokeMethod(menu.Get(), "ResetCtrlFmt", nullptr, nullptr, nullptr, 0, nullptr), 0)
        << menu->GetErrorMessage();
    ASSERT_EQ(menu->GetPageItems().Items().size(), 1u);
    // The active item belonged to the old menu, so it has to be forgotten when that menu's items
    // go.
    EXPECT_EQ(menu->GetActiveItem(), nullptr);
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menu1_menuItem_0').innerText")).toString(),
              QStringLiteral("甲"));
    // The new menu has one item, so index 1 must name nothing; an entry left in the parser would
    // still stand for an item of the old menu.
    EXPECT_EQ(child->FindControl("menu1_menuItem_1", 1), nullptr);
    EXPECT_EQ(menu->InvokeMethod(menu.Get(), "DeleteAllItems", nullptr, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(menu->GetPageItems().Items().empty());
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('menuItems').children.length")).toInt(), 0);
    EXPECT_EQ(child->FindControl("menu1_menuItem_0", 1), nullptr);
    menu->DetachAllEvents();
}

TEST_F(DropDownMenuTest, AControlsContextMenuIsLoadedForTheUserOnceBeforeItDropsDown)
{
    RefPtr<CExtendDataSection> format = MenuFormat();
    format->AddSection(kMenuSection);
    const RefPtr<CHtmlDropDownMenuCtrl> control = MakeMenu(format.Get());
    ASSERT_TRUE(control);
    // Sends the command as a script call would, with the menu's RUID as the text of the call
    // record, and gives back the result code.
    const auto drop = [&](const char *ruid) {
        return control->InvokeMethod(nullptr, "DropDownContextMenu", testsupport::CallRecord().Text(ruid).Get(),
                                     nullptr, nullptr, 0, nullptr);
    };
    server.SetRecordFile(kLoadMenuPage, MenuReply({"复制", "粘贴"}).Get());
    EXPECT_EQ(drop("M7"), 0) << control->GetErrorMessage();
    // The second drop finds M7 already loaded, so the request count stays at 1.
    EXPECT_EQ(drop("M7"), 0) << control->GetErrorMessage();
    ASSERT_EQ(server.Count(kLoadMenuPage), 1);
    for (const testsupport::FormsRequest &request : server.Log())
    {
        if (EqualsNoCase(request.page, kLoadMenuPage))
        {
            EXPECT_EQ(request.query, "MenuRUID=M7&UserRUID=U1%26admin%3d1&PostIDs=");
        }
    }
    // The loaded context menu lies two levels down: the control data has a menu section, and the
    // menu section inside that carries the load flag and the items.
    const RefPtr<CExtendData> menus = AdoptRef(control->GetControlData()->FindChild(kMenuSection));
    ASSERT_TRUE(menus);
    const RefPtr<CExtendData> entry = AdoptRef(menus->FindChild(kMenuSection));
    ASSERT_TRUE(entry);
    char flag = 0;
    entry->GetChar(kLoadFlag, flag, 0);
    EXPECT_EQ(flag, 'D');
    EXPECT_TRUE(AdoptRef(entry->FindChild(kMenuItemSection)));

    // A refused menu does not drop down, and says why.
    RefPtr<CExtendDataSection> refusal = ctrltest::NewSection(20015);
    refusal->SetString(40, "没有菜单权限");
    server.SetRecordFile(kLoadMenuPage, refusal.Get());
    // M8 has not been loaded yet, so the call goes to the server and meets the refusal. The error
    // text is item 40 of the reply.
    EXPECT_EQ(drop("M8"), -1);
    EXPECT_EQ(control->GetErrorMessage(), "没有菜单权限");
    control->DetachAllEvents();
    parser->Destroy();
}

TEST_F(DropDownMenuTest, AnInlineMenuIsNeverDownloadedAndEachAddressIsFetchedOnItsOwn)
{
    RefPtr<CExtendDataSection> inlineFormat = MenuFormat();
    inlineFormat->AddSection(kMenuSection)->AddSection(kMenuItemSection)->SetString(DataItem::RUID, "本地");
    // The format now has an inline menu as well as a server entry, and the inline one wins: M1 is
    // not requested. Since changed starts at -1, the 0 expected below must have been written by
    // the call.
    AddMenuEntry(inlineFormat.Get(), "M1");
    const RefPtr<CHtmlDropDownMenuCtrl> inlineMenu = MakeMenu(inlineFormat.Get());
    ASSERT_TRUE(inlineMenu);
    int changed = -1;
    EXPECT_EQ(inlineMenu->LoadMenuFormat(changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(inlineMenu->GetMenuDefinition()->GetChildCount(), 1);
    EXPECT_EQ(server.Count(kLoadMenuPage), 0);

    // Menu addresses below the page's system address.
    parser->systemURL = server.SystemURL();
    server.SetRecordFile("format/menus/a.xml", MenuReply({"甲"}).Get());
    server.SetRecordFile("format/menus/b.xml", MenuReply({"乙"}).Get());
    RefPtr<CExtendDataSection> format = MenuFormat();
    // The address is taken below the format folder of the system address, so /menus/a.xml is
    // requested as format/menus/a.xml.
    AddAddressEntry(format.Get(), "/menus/a.xml");
    AddAddressEntry(format.Get(), "/menus/b.xml");
    // An entry with an address of its own contributes nothing.
    format->AddSection(20020)->SetString(DataItem::URL, "/menus/c.xml");
    const RefPtr<CHtmlDropDownMenuCtrl> menu = MakeMenu(format.Get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->LoadMenuFormat(changed), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(server.Count("format/menus/a.xml"), 1);
    EXPECT_EQ(server.Count("format/menus/b.xml"), 1);
    EXPECT_EQ(server.Count("format/menus/c.xml"), 0);
    // Three entries were added, but just the two expression addresses deliver a menu, one child
    // for each.
    EXPECT_EQ(menu->GetMenuDefinition()->GetChildCount(), 2);
}

TEST_F(DropDownMenuTest, AFailingMenuPageLeavesTheMenuPageWithoutItsFormat)
{
    RefPtr<CExtendDataSection> format = MenuFormat();
    AddMenuEntry(format.Get(), "M1");
    RefPtr<CExtendDataSection> refusal = ctrltest::NewSection(20015);
    refusal->SetString(40, "没有菜单权限");
    server.SetRecordFile(kLoadMenuPage, refusal.Get());
    const RefPtr<CHtmlDropDownMenuCtrl> menu = MakeMenu(format.Get());
    ASSERT_TRUE(menu);
    // The attach succeeds although the download is refused. The failure shows in the control's
    // error text and in the parameter that was not set.
    ASSERT_EQ(StartMenuPage(), 0);
    EXPECT_EQ(menu->GetErrorMessage(), "没有菜单权限");
    EXPECT_EQ(ReceivedMenu(), nullptr);
    // The refusal is still the server's answer, so loading again fails too, this time with -1 as
    // the result of the call.
    EXPECT_EQ(menu->InvokeMethod(menu.Get(), "ResetCtrlFmt", nullptr, nullptr, nullptr, 0, nullptr), -1);

    // A forged owner number attaches nothing.
    const RefPtr<parsertest::TestParser> stranger = MakeRef<parsertest::TestParser>();
    EXPECT_EQ(CHtmlDropDownMenuCtrl::AttachToOwnerMenu(stranger.Get(), "http://x/m.htm?MenuWndID=menu1&parentParser=987654"),
              -1);
}

TEST_F(DropDownMenuTest, UserMenusAreCompletedOnce)
{
    RefPtr<CExtendDataSection> definition = ctrltest::NewSection(kMenuSection);
    // The menu is named by the definition's own formatID, and the loader fills in this same object
    // with the flag and the items.
    definition->SetString(DataItem::formatID, "M9");
    server.SetRecordFile(kLoadMenuPage, MenuReply({"甲"}).Get());
    LoadUserMenuFormat(parser.Get(), definition.Get());
    EXPECT_EQ(server.Count(kLoadMenuPage), 1);
    char flag = 0;
    definition->GetChar(kLoadFlag, flag, 0);
    EXPECT_EQ(flag, 'D');
    EXPECT_NE(AdoptRef(definition->FindChild(kMenuItemSection)).Get(), nullptr);
    // The definition already carries 'D', so the second call sends no request.
    LoadUserMenuFormat(parser.Get(), definition.Get());
    EXPECT_EQ(server.Count(kLoadMenuPage), 1);

    RefPtr<CExtendDataSection> refusal = ctrltest::NewSection(20015);
    refusal->SetString(40, "菜单不存在");
    server.SetRecordFile(kLoadMenuPage, refusal.Get());
    RefPtr<CExtendDataSection> other = ctrltest::NewSection(kMenuSection);
    other->SetString(DataItem::formatID, "M10");
    try
    {
        // Here a refusal is reported by a throw, where the control's own calls return -1. Reaching
        // the next line is therefore a failure.
        LoadUserMenuFormat(parser.Get(), other.Get());
        ADD_FAILURE() << "no failure";
    }
    catch (const CThrow &failure)
    {
        EXPECT_EQ(failure.GetErrorText(), "菜单不存在");
    }
}

TEST_F(DropDownMenuTest, ItemsShowTheirStatusHighlightAndRunTheirFlowWhenClicked)
{
    RefPtr<CExtendDataSection> format = MenuFormat();
    format->AddSection(kMenuSection);
    const RefPtr<CHtmlDropDownMenuCtrl> menu = MakeMenu(format.Get());
    ASSERT_TRUE(menu);
    ASSERT_EQ(StartMenuPage(), 0);
    RegisterHtmlDropDownMenuCtrlType();

    RefPtr<CExtendDataSection> openRecord = ctrltest::NewSection(kMenuItemSection);
    ctrltest::AddFlow(openRecord.Get(), "打开菜单项", 0);
    // The items are made by hand on elements of the menu page, so the id must be one that
    // kMenuPage has. MakeItem() gives them child as their parser, which is why the menu page is
    // started first.
    const RefPtr<CHtmlMenuItemCtrl> open = MakeItem("miOpen", openRecord.Get(), menu.Get());
    RefPtr<CExtendDataSection> hiddenRecord = ctrltest::NewSection(kMenuItemSection);
    hiddenRecord->AddSection(25025)->SetChar(DataItem::statusFlag, 'H');
    const RefPtr<CHtmlMenuItemCtrl> hidden = MakeItem("miHidden", hiddenRecord.Get(), menu.Get());
    ASSERT_TRUE(open && hidden);

    // An item without a status in its record reports 'W' and its display style stays empty, while
    // 'H' sets the style to none.
    EXPECT_EQ(open->ApplyStatus(), 'W');
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('miOpen').style.display")).toString(), QString());
    EXPECT_EQ(hidden->ApplyStatus(), 'H');
    EXPECT_EQ(RunInMenu(QStringLiteral("document.getElementById('miHidden').style.display")).toString(),
              QStringLiteral("none"));

    // Resting on an item highlights it and starts the sub-menu timer; leaving cancels it.
    RunInMenu(QStringLiteral("document.getElementById('miOpen').dispatchEvent(new Event('mouseover'))"));
    EXPECT_EQ(menu->GetActiveItem(), open.Get());
    EXPECT_EQ(open->GetItemState(), CHtmlMenuItemCtrl::kActiveState);
    // For a variable that was never set, typeof gives "undefined", so "number" shows that a timer
    // was started.
    EXPECT_EQ(RunInMenu(QStringLiteral("typeof popTimer")).toString(), QStringLiteral("number"));
    // Setting the item that is already active must leave its state alone.
    menu->SetActiveItem(open.Get());
    EXPECT_EQ(open->GetItemState(), CHtmlMenuItemCtrl::kActiveState);
    RunInMenu(QStringLiteral("document.getElementById('miOpen').dispatchEvent(new Event('mouseout'))"));
    // Leaving the item cancels the timer but does not bring it back to normal; that happens when
    // another item becomes active.
    EXPECT_EQ(open->GetItemState(), CHtmlMenuItemCtrl::kTimerCancelledState);
    menu->SetActiveItem(hidden.Get());
    EXPECT_EQ(open->GetItemState(), CHtmlMenuItemCtrl::kNormalState);
    EXPECT_EQ(hidden->GetItemState(), CHtmlMenuItemCtrl::kActiveState);

    // The click runs the item's flow even though the other item is the active one by now.
    RunInMenu(QStringLiteral("document.getElementById('miOpen').click()"));
    EXPECT_EQ(ctrltest::Count("打开菜单项"), 1);
    menu->DetachAllEvents();
}

TEST(MenuItemNamesTest, UserFunctionsAreNamedByTheTextBeforeTheFirstUnderscore)
{
    struct Case
    {
        const char *ruid;
        const char *name;
    };
    // "OpenBook_12" is cut at its first underscore and "a_b_c" gives "a". In "_Open_12" the first
    // underscore is at index 0 and would leave no name, so the whole text is kept, as it is for
    // text without an underscore.
    for (const Case &item : {Case{"OpenBook_12", "OpenBook"}, Case{"_Open_12", "_Open_12"}, Case{"Plain", "Plain"},
                             Case{"a_b_c", "a"}, Case{"", ""}})
        EXPECT_EQ(CHtmlMenuItemCtrl::UserFunctionName(item.ruid), item.name) << item.ruid;
}
