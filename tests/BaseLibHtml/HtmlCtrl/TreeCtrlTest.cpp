// The tree control driven with real clicks: the markup of its items, the button of an item that gets its
// first child, the click, expand and selection events, refusals by a handler and by the parser, deleting
// the selected item, and item texts shown as text.

#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/HtmlCtrl/HtmlTreeCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlTreeItem.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/BaseLibHtml/HtmlDOM/LoopbackPages.h"
#include "tests/support/HtmlTestPage.h"

#include <QTest>
#include <QWebView>

#include <gtest/gtest.h>

#include <memory>

using namespace ctrltest;

namespace
{
// The class names are the ones the control gives its parts. The two container classes matter for
// the clicks: children in a hidden container take no room and can't be hit until their parent is
// expanded. The tree element starts empty, so its child count equals the number of top items.
const char *const kPage = R"(<html><head><style>
body { margin: 16px; font-size: 14px; font-family: sans-serif; }
.TreeCtrlItemSpace { display: inline-block; width: 16px; text-align: center; }
.TreeCtrlExpandButton, .TreeCtrlCollapseButton, .TreeCtrlSelectedExpandButton,
.TreeCtrlSelectedCollapseButton { cursor: pointer; font-weight: bold; }
.TreeCtrlSpaceButton { color: #999; }
.TreeCtrlLabel { padding: 1px 4px; }
.TreeCtrlSelectedLabel { padding: 1px 4px; background: #3875d7; color: white; }
.TreeCtrlChildContainerHidden { display: none; }
.TreeCtrlChildContainerShown { display: block; margin-left: 18px; }
</style></head><body><div>图书目录</div><div id="tree" style="width:300px"></div></body></html>)";

// A message handler that notes which item was clicked and, on request, refuses the click.
struct Refuser : CBase
{
    // The item arrives as a handle number among the parameters and is looked up in the handle
    // table. If the handle names no tree item, clicked keeps its earlier value.
    std::int32_t Refuse(CBase *, CExtendData *parameters)
    {
        int handle = 0;
        parameters->GetInt(CHtmlTreeCtrl::kNewItem, handle, 0);
        if (auto *item = dynamic_cast<CHtmlTreeItem *>(CHandleTable::ObjectOf(handle)))
            clicked = item->GetCtrlID();
        // The refusal travels in the parameters: the result text "1" refuses the click, while the
        // return value is Success in both cases.
        if (refuse)
            parameters->SetString(CHtmlTreeCtrl::kTempResult, "1");
        return Success;
    }
    bool refuse = false;
    std::string clicked;
};

// Gives each test a shown page with a tree of two closed top items, books and journals. Items are
// clicked through the view, and the results are read from the page, from the records and from the
// flows that ran.
class TreeCtrlTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kPage);
        // The clicks are aimed at positions in the view, so the page has to be shown and laid out
        // first.
        ShowPage(QRect(80, 80, 360, 260));
        RefPtr<CExtendDataSection> format = ControlFormat("tree", CHtmlTreeCtrl::kCtrlType);
        // Gives these events a flow that leaves its name in g_ranFlows, where the tests check
        // which events ran and in what order.
        for (const char *event : {"onItemClick", "onItemExpanding", "onItemExpanded", "onItemSelChanging",
                                  "onItemSelChanged", "onItemDelete"})
            OnEvent(format.Get(), event, 0);
        // Declares 编号 as a field of the tree's items. The parser's notice about a new selection
        // ends in this name.
        CExtendData *field = format->AddSection(CHtmlTreeCtrl::kItemSection)
                                 ->AddSection(23004)
                                 ->AddSection(DataItem::ExpressionSection)
                                 ->AddSection(DataItem::FieldProperty)
                                 ->AddSection(DataItem::FieldProperty);
        field->AddStringItem(DataItem::fieldName, "编号");
        tree = CreateAs<CHtmlTreeCtrl>(format.Get());
        ASSERT_TRUE(tree);
        // The cast turns a pointer to a member of Refuser into one to a member of its base class.
        // Such a pointer may be called just on an object that really is a Refuser, which is why
        // refuser is passed with it.
        tree->AddMessageHandler(refuser.Get(), CHtmlTreeCtrl::kItemClick,
                                static_cast<CHtmlCtrl::MessageHandler>(&Refuser::Refuse));
        books = Top("文学");
        journals = Top("期刊<b>杂志</b>");
        // Inserting the items may run flows too; the tests count from here.
        g_ranFlows.clear();
    }
    void TearDown() override
    {
        // The items are let go before their tree, and the tree's events are detached before the
        // base class takes the page down. The tree can be null here when SetUp stopped early.
        books.Reset();
        journals.Reset();
        if (tree)
            tree->DetachAllEvents();
        tree.Reset();
        ControlPageTest::TearDown();
    }
    // CreateItemObject hands over a reference, which AdoptRef takes without adding another.
    // InsertItem then ties the empty object to the new item, so the returned pointer can be used
    // at once.
    RefPtr<CHtmlTreeItem> Top(const char *text)
    {
        RefPtr<CHtmlTreeItem> item = AdoptRef(tree->CreateItemObject());
        tree->InsertItem(text, item.Get());
        return item;
    }
    // Adds behind the children already there, so the order of calls is the order on the page.
    RefPtr<CHtmlTreeItem> Child(CHtmlTreeItem *parent, const char *text)
    {
        RefPtr<CHtmlTreeItem> item = AdoptRef(tree->CreateItemObject());
        parent->InsertChildItem(text, CHtmlTreeItem::kLastChild, item.Get());
        return item;
    }
    QString Js(const QString &script) { return page.Run(script).toString(); }
    // Finds a part by its type attribute among the descendants of the item. The item's own content
    // comes first, so its own part wins over a child's; but a part the item lacks may be found in
    // a child, so "none" is a sound answer about an item without children. The last argument is
    // pasted behind a dot and may be a call, such as hasAttribute('onclick').
    QString Part(CHtmlTreeItem *item, const char *type, const char *what)
    {
        return Js(QStringLiteral("(function(){var e=document.getElementById('%1').querySelector('[type=%2]');"
                                 "return e?e.%3:'none';})()")
                      .arg(QString::fromStdString(item->GetCtrlID()), QLatin1String(type), QLatin1String(what)));
    }
    // Clicks the middle of the part: one reaching from 40 to 56 across is hit at 48. The box is
    // measured in the page's visible area and used as a position in the view, which fits while the
    // page isn't zoomed.
    void ClickPart(CHtmlTreeItem *item, const char *type)
    {
        const QVariantList box =
            page.Run(QStringLiteral("(function(){var r=document.getElementById('%1').querySelector('[type=%2]')"
                                    ".getBoundingClientRect();return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(QString::fromStdString(item->GetCtrlID()), QLatin1String(type)))
                .toList();
        // A missing part makes the script fail and the list come back empty. The assertion then
        // leaves this helper but not the calling test, whose later checks still run.
        ASSERT_EQ(box.size(), 2);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(box.value(0).toInt(), box.value(1).toInt()));
    }
    // Attaches a fresh item object to the element, so the state is read anew and not from what the
    // given object may remember. The record's state and the label's class both have to say
    // selected.
    bool IsSelected(CHtmlTreeItem *item)
    {
        RefPtr<CHtmlTreeItem> fresh = AdoptRef(tree->CreateItemObject());
        CHtmlElement element;
        item->GetHtmlElement(element);
        return fresh->AttachToElement(element, tree.Get()) == 0 &&
               (fresh->GetState() & CHtmlTreeItem::kSelected) != 0 &&
               Part(item, "label", "className") == "TreeCtrlSelectedLabel";
    }

    RefPtr<CHtmlTreeCtrl> tree;
    RefPtr<Refuser> refuser = MakeRef<Refuser>();
    RefPtr<CHtmlTreeItem> books;
    RefPtr<CHtmlTreeItem> journals;
};
} // namespace

TEST_F(TreeCtrlTest, ItemsAreDivsWithAContentSpanAndTheirTextsAreShownAsText)
{
    EXPECT_EQ(tree->GetCtrlType(), 100);
    const QString id = QString::fromStdString(books->GetCtrlID());
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('tree').children[0].id")), id);
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('%1').getAttribute('type')").arg(id)), "treeItem");
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('%1').children[0].getAttribute('type')").arg(id)), "item");
    // An item without children has a dot in place of a button; "+" and "-" are for items that can
    // be opened and closed.
    EXPECT_EQ(Part(books.Get(), "btn", "innerText"), ".");
    EXPECT_EQ(Part(books.Get(), "btn", "className"), "TreeCtrlSpaceButton");
    EXPECT_EQ(Part(books.Get(), "label", "className"), "TreeCtrlLabel");
    EXPECT_EQ(Part(books.Get(), "checkbox", "tagName"), "none");
    // A text with markup in it stays text.
    EXPECT_EQ(Part(journals.Get(), "label", "innerText"), FromSystem("期刊<b>杂志</b>"));
    // Had the text been parsed as markup, the tree would now contain a b element.
    EXPECT_EQ(Js(QStringLiteral("String(document.querySelectorAll('#tree b').length)")), "0");
    EXPECT_EQ(journals->SetText("<i>新刊</i>"), 0);
    EXPECT_EQ(Part(journals.Get(), "label", "innerText"), FromSystem("<i>新刊</i>"));
    EXPECT_EQ(Js(QStringLiteral("String(document.querySelectorAll('#tree i').length)")), "0");
}

TEST_F(TreeCtrlTest, AnItemAnswersItsTreesData)
{
    tree->SetBindingText("选中值");
    // The item gets a value of its own that differs from the tree's, so the answer below shows
    // which one is used: the tree's.
    books->SetBindingText("项自己的值");
    RefPtr<CExtendData> value;
    ASSERT_EQ(books->GetItemData(CHtmlCtrl::kBindingValueKind, value, nullptr), 0);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->AsText(), "选中值");
}

TEST_F(TreeCtrlTest, AClassNameFromTheFormatStaysOneAttributeValue)
{
    // The blank would end an unquoted attribute value, the quotation mark a quoted one, and ">"
    // would close the tag. The whole text has to stay in the class attribute.
    const char *hostile = "own x onclick=window.hit=1 data-y=\"z\"><b>bold</b";
    CExtendData *style = books->GetItemRecord()->AddSection(CHtmlTreeCtrl::kNormalItemSection);
    style->AddSection(71009)->SetString(50001, hostile);
    // The class name was written straight into the item's record; drawing the item again brings it
    // to the page.
    books->Render();
    EXPECT_EQ(Part(books.Get(), "label", "className"), FromSystem(hostile));
    EXPECT_EQ(Part(books.Get(), "label", "hasAttribute('onclick')"), "false");
    EXPECT_EQ(Js(QStringLiteral("String(document.querySelectorAll('#tree b').length)")), "0");
    EXPECT_EQ(Part(books.Get(), "label", "innerText"), FromSystem("文学"));
}

TEST_F(TreeCtrlTest, AFirstChildGivesACollapsedItemAPlusAndAHiddenContainer)
{
    const RefPtr<CHtmlTreeItem> novel = Child(books.Get(), "小说");
    EXPECT_EQ(Part(books.Get(), "btn", "innerText"), "+");
    // The class name tells the item's state and not what a click would do: a closed item with "+"
    // has the Collapse class, an open one the Expand class.
    EXPECT_EQ(Part(books.Get(), "btn", "className"), "TreeCtrlCollapseButton");
    EXPECT_EQ(Part(books.Get(), "childcontainer", "className"), "TreeCtrlChildContainerHidden");
    // Compares addresses: the tree and the item object must refer to the same record, not to equal
    // copies.
    EXPECT_EQ(tree->FindItemRecord(novel->GetCtrlID()), novel->GetItemRecord());
    EXPECT_EQ(novel->GetParentRecord(), books->GetItemRecord());
    CHtmlElement element;
    novel->GetHtmlElement(element);
    EXPECT_EQ(tree->IsInChildContainer(element), 0);
    // An unknown action is refused, while collapsing an item that is already closed succeeds and
    // changes nothing.
    EXPECT_EQ(books->Expand(999), -1);
    EXPECT_EQ(books->Expand(CHtmlTreeItem::kCollapse), 0);
    EXPECT_EQ(Part(books.Get(), "btn", "innerText"), "+");
}

TEST_F(TreeCtrlTest, AClickOnTheButtonRaisesClickExpandingAndExpandedAndTogglesTheItem)
{
    const RefPtr<CHtmlTreeItem> novel = Child(books.Get(), "小说");
    ClickPart(books.Get(), "btn");
    // The click comes first, so that a handler can still stop it; expanding is raised before the
    // change and expanded after it.
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"onItemClick", "onItemExpanding", "onItemExpanded"}));
    EXPECT_EQ(Part(books.Get(), "btn", "innerText"), "-");
    EXPECT_EQ(refuser->clicked, books->GetCtrlID());
    EXPECT_EQ(Part(books.Get(), "childcontainer", "className"), "TreeCtrlChildContainerShown");
    // A click on the button opens the item without selecting it.
    EXPECT_EQ(tree->GetSelectedID(), "");
    ClickPart(books.Get(), "btn");
    EXPECT_EQ(Part(books.Get(), "childcontainer", "className"), "TreeCtrlChildContainerHidden");
    // A handler that refuses the click leaves the item as it was.
    refuser->refuse = true;
    g_ranFlows.clear();
    ClickPart(books.Get(), "btn");
    // The refusal takes effect before expanding is raised, so neither of the two expand events
    // runs.
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"onItemClick"}));
    EXPECT_EQ(Part(books.Get(), "btn", "innerText"), "+");
}

TEST_F(TreeCtrlTest, AClickOnALabelSelectsTheItemAndTellsTheParser)
{
    ClickPart(books.Get(), "label");
    EXPECT_EQ(tree->GetSelectedID(), books->GetCtrlID());
    EXPECT_TRUE(IsSelected(books.Get()));
    // One notice, for the one field declared in SetUp. Its text is made of the control's id, 选中节点
    // and the field name.
    ASSERT_EQ(parser->notices.size(), 1u);
    EXPECT_EQ(parser->notices[0], ToSystem(QStringLiteral("tree.选中节点.编号")));
    EXPECT_EQ(parser->lastKind, 50);
    // The selected item comes as a new reference, adopted here. The same property also answers to
    // its Chinese name, which the test of the deleted item uses.
    RefPtr<CBase> selected = AdoptRef(tree->GetObjectProperty("SelectedItem"));
    ASSERT_TRUE(selected);
    EXPECT_EQ(dynamic_cast<CHtmlTreeItem *>(selected.Get())->GetCtrlID(), books->GetCtrlID());
    // The selected item again: only the click.
    g_ranFlows.clear();
    ClickPart(books.Get(), "label");
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"onItemClick"}));
    ClickPart(journals.Get(), "label");
    EXPECT_TRUE(IsSelected(journals.Get()));
    // Selecting journals also takes the selection off books; the tree has one selected item at a
    // time.
    EXPECT_FALSE(IsSelected(books.Get()));
}

TEST_F(TreeCtrlTest, ARefusedSelectionLeavesBothItemsAsTheyWere)
{
    // Has to come before the parser starts refusing, so that there is an earlier selection to
    // keep.
    ASSERT_EQ(tree->SelectItem(books.Get()), 0);
    parser->answer = -1;
    ClickPart(journals.Get(), "label");
    // Selecting by the method meets the same refusal as the click and reports it as -1.
    EXPECT_EQ(tree->SelectItem(journals.Get()), -1);
    EXPECT_EQ(tree->GetSelectedID(), books->GetCtrlID());
    EXPECT_TRUE(IsSelected(books.Get()));
    EXPECT_FALSE(IsSelected(journals.Get()));
    // The flows weren't cleared after books was selected, so the zero also says that a selection
    // made by SelectItem raises no onItemSelChanged.
    EXPECT_EQ(Count("onItemSelChanged"), 0);
}

TEST_F(TreeCtrlTest, ADeletedSelectedItemIsNoLongerSelected)
{
    const RefPtr<CHtmlTreeItem> novel = Child(books.Get(), "小说");
    // The selected item is the child, but its parent is deleted: the tree has to notice that the
    // selection was inside the removed branch.
    ASSERT_EQ(tree->SelectItem(novel.Get()), 0);
    EXPECT_EQ(tree->DeleteItem(books.Get()), 0);
    EXPECT_EQ(tree->GetSelectedID(), "");
    // The item object outlives its record because the test still holds it, so its id can be asked
    // for after the deletion.
    EXPECT_EQ(tree->FindItemRecord(novel->GetCtrlID()), nullptr);
    EXPECT_EQ(tree->GetObjectProperty(ToSystem(QStringLiteral("选中节点"))), nullptr);
    CBase *none = nullptr;
    // With nothing selected the call fails, leaves the output null and sets an error message.
    EXPECT_EQ(tree->GetSectionObject(CHtmlTreeCtrl::kSelectedItemSection, none, nullptr), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(tree->GetErrorMessage().find(ToSystem(QStringLiteral("没有选中节点"))), std::string::npos);
    EXPECT_EQ(Js(QStringLiteral("String(document.getElementById('tree').children.length)")), "1");
    g_ranFlows.clear();
    EXPECT_EQ(tree->SelectItem(journals.Get()), 0);
    EXPECT_EQ(Count("onItemUnselChanging"), 0);
}

TEST_F(TreeCtrlTest, AClickOnAnElementWhoseIdNamesNoRecordOfThisTreeIsIgnored)
{
    // The page may rename an item element; what it names is looked up only among this tree's own records.
    Js(QStringLiteral("document.getElementById('%1').id='0123456789ABCDEF0123456789ABCDEF';'';")
           .arg(QString::fromStdString(journals->GetCtrlID())));
    // This point is in the body's 16 pixel margin, outside the tree.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    // ClickPart can't be used here, as it looks for the element under the item's own id, which the
    // page no longer has. Four pixels in from the label's corner is still on the label.
    const QVariantList box = page.Run(QStringLiteral("(function(){var r=document.getElementById("
                                                     "'0123456789ABCDEF0123456789ABCDEF').querySelector('[type=label]')"
                                                     ".getBoundingClientRect();return [r.left+4, r.top+4];})()"))
                                 .toList();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(box.value(0).toInt(), box.value(1).toInt()));
    EXPECT_TRUE(g_ranFlows.empty());
    EXPECT_EQ(tree->GetSelectedID(), "");
}

TEST_F(TreeCtrlTest, AClickOnTheCheckBoxRecordsItsStateAndRaisesOnlyTheClick)
{
    // The mask says which arguments count: here just the last one, which gives the item a check
    // box. The zero passed as state is not applied.
    books->SetItem(CHtmlTreeItem::kMaskCheck, {}, {}, {}, 0, 1);
    // GetCheck answers like a result code: -1 for an empty box and 0 for a ticked one, so it can't
    // be used as a truth value.
    EXPECT_EQ(books->GetCheck(), -1);
    ClickPart(books.Get(), "checkbox");
    EXPECT_EQ(g_ranFlows, (std::vector<std::string>{"onItemClick"}));
    EXPECT_EQ(books->GetState() & CHtmlTreeItem::kChecked, CHtmlTreeItem::kChecked);
    // The item is drawn again from its record, so a tick that survives was stored there and not
    // just in the page's box.
    books->Render();
    EXPECT_EQ(books->GetCheck(), 0);
    EXPECT_EQ(tree->GetSelectedID(), "");
    // Without the box no box is shown, whatever the state says.
    books->SetItem(CHtmlTreeItem::kMaskCheck, {}, {}, {}, 0, 0);
    EXPECT_EQ(Part(books.Get(), "checkbox", "tagName"), "none");
}

TEST_F(TreeCtrlTest, AnItemWithAnnouncedChildrenLoadsThemOnExpand)
{
    // The override counts its calls and adds no children, which lets the test tell the request for
    // children from their arrival.
    struct LazyItem : CHtmlTreeItem
    {
        void OnLoadChildren(CBase *) override { loads += 1; }
        int loads = 0;
    };
    const RefPtr<LazyItem> lazy = MakeRef<LazyItem>();
    tree->InsertItem("按需加载", lazy.Get());
    // The record announces three children although none exist yet. Together with the load state
    // 'U' this gives the item a "+".
    lazy->GetItemRecord()->SetInt(htmlitem::kInt4Data, 3);
    EXPECT_EQ(lazy->SetLoadState('U'), 0);
    EXPECT_EQ(lazy->GetLoadState(), 'U');
    lazy->Render();
    EXPECT_EQ(Part(lazy.Get(), "btn", "innerText"), "+");
    // Expanding asks for the children once. The item counts as open even though none came, and it
    // gets no child container.
    EXPECT_EQ(lazy->Expand(CHtmlTreeItem::kToggle), 0);
    EXPECT_EQ(lazy->loads, 1);
    EXPECT_EQ(lazy->GetState() & CHtmlTreeItem::kExpanded, CHtmlTreeItem::kExpanded);
    EXPECT_EQ(Part(lazy.Get(), "btn", "innerText"), "-");
    EXPECT_EQ(Part(lazy.Get(), "childcontainer", "tagName"), "none");
}

TEST_F(TreeCtrlTest, ItemsGoBeforeAfterAndBelowAnItemAndAnswerTheirScriptMethods)
{
    const RefPtr<CHtmlTreeItem> before = AdoptRef(tree->CreateItemObject());
    // Before and after make siblings of journals, not children, so the new items share its parent
    // record. The top level now reads 文学, 之前, 期刊, 之后.
    journals->InsertChildItem("之前", CHtmlTreeItem::kBefore, before.Get());
    const RefPtr<CHtmlTreeItem> after = AdoptRef(tree->CreateItemObject());
    journals->InsertChildItem("之后", CHtmlTreeItem::kAfter, after.Get());
    const RefPtr<CHtmlTreeItem> nowhere = AdoptRef(tree->CreateItemObject());
    // 13 is not a position the item knows. The call is refused and nothing is inserted, which the
    // count of four below confirms.
    EXPECT_EQ(journals->InsertChildElement(nowhere.Get(), 13), -1);
    const RefPtr<CHtmlTreeItem> next = AdoptRef(before->GetNextItem());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetCtrlID(), journals->GetCtrlID());
    const RefPtr<CHtmlTreeItem> first = AdoptRef(tree->GetFirstItem());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetCtrlID(), books->GetCtrlID());
    EXPECT_EQ(Js(QStringLiteral("String(document.getElementById('tree').children.length)")), "4");
    EXPECT_EQ(before->GetParentRecord(), journals->GetParentRecord());

    // One method under two names, the English one in lower case. The argument is the name itself,
    // so the label shows which of the two calls changed it.
    for (const char *name : {"settext", "设置文本"})
    {
        const RefPtr<CExtendDataSection> parameters = NewSection(DataItem::RootSection);
        parameters->AddSection(DataItem::FieldProperty)->AddStringItem(DataItem::fieldValue, name);
        EXPECT_EQ(after->InvokeMethod(nullptr, name, parameters.Get(), nullptr, nullptr, 0, nullptr), 0);
        EXPECT_EQ(Part(after.Get(), "label", "innerText"), FromSystem(name));
    }
    // Parameters without a text are an error for SetText, but the same empty section is enough for
    // 刷新, which needs no argument.
    const RefPtr<CExtendDataSection> parameters = NewSection(DataItem::RootSection);
    EXPECT_EQ(after->InvokeMethod(nullptr, "SetText", parameters.Get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(after->GetErrorMessage(), ToSystem(QStringLiteral("没有提供要设置的节点文本")));
    EXPECT_EQ(after->InvokeMethod(nullptr, "刷新", parameters.Get(), nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(TreeCtrlTest, ATreeMadeInsideAnElementHearsDoubleClicksOnItsItems)
{
    // Built without a format: the tree makes its own element with the given id inside the body.
    const RefPtr<CHtmlTreeCtrl> inner = MakeRef<CHtmlTreeCtrl>();
    CHtmlElement body;
    ASSERT_EQ(document->GetBody(body), 0);
    ASSERT_EQ(inner->CreateInElement(body, "innerTree", parser.Get()), 0);
    EXPECT_EQ(inner->GetCtrlID(), "innerTree");
    const RefPtr<CHtmlTreeItem> item = AdoptRef(inner->CreateItemObject());
    inner->InsertItem("双击这里", item.Get());
    // The flow goes into the item's own record, not into the tree's format. It is recorded as
    // "item-dblclick", so it can't be mistaken for a flow named after the event.
    RefPtr<CExtendDataSection> itemFlows = NewSection(CHtmlTreeCtrl::kItemSection);
    OnEvent(itemFlows.Get(), "onItemDblClick", 0, "item-dblclick");
    item->GetItemRecord()->AddChild(itemFlows.Get());
    // The page's own double-click event, as the browser raises it after two clicks.
    Js(QStringLiteral("(function(){var e=document.createEvent('MouseEvents');e.initMouseEvent('dblclick',true,"
                      "true,window,2,0,0,0,0,false,false,false,false,0,null);document.getElementById('%1')"
                      ".querySelector('[type=label]').dispatchEvent(e);return '';})()")
           .arg(QString::fromStdString(item->GetCtrlID())));
    EXPECT_EQ(Count("item-dblclick"), 1) << testing::PrintToString(g_ranFlows);
    // TearDown knows nothing of this local tree, so the test has to detach its events itself.
    inner->DetachAllEvents();
}

TEST_F(TreeCtrlTest, ScreenshotOfAnExpandedTreeWithASelectedChild)
{
    const RefPtr<CHtmlTreeItem> novel = Child(books.Get(), "长篇小说");
    const RefPtr<CHtmlTreeItem> poems = Child(books.Get(), "诗歌与散文");
    // Both masks are given, so the box and its ticked state are set in one call.
    poems->SetItem(CHtmlTreeItem::kMaskCheck | CHtmlTreeItem::kMaskState, {}, {}, {}, CHtmlTreeItem::kChecked, 1);
    Child(novel.Get(), "红楼梦");
    // The order matters: the button of novel lies in the hidden container of books and has no
    // place to click until books is open.
    ClickPart(books.Get(), "btn");
    ClickPart(novel.Get(), "btn");
    ClickPart(novel.Get(), "label");
    EXPECT_TRUE(IsSelected(novel.Get()));
    // Checks that the picture could be saved; its content is for looking at.
    ASSERT_TRUE(view->grab().save(htmlwndtest::ScreenshotPath("tree-ctrl.png")));
}

TEST_F(TreeCtrlTest, ItemRecordsAreVisitedParentFirstUntilTheVisitorStops)
{
    const RefPtr<CHtmlTreeItem> novel = Child(books.Get(), "小说");
    // The visitor adds a text before it compares, so the count is at least 1 and a stopAfter of 0
    // lets the walk run to its end.
    struct Visit
    {
        std::vector<std::string> texts;
        std::size_t stopAfter;
    };
    // Captures nothing; what it collects travels through the context pointer, which has to be a
    // Visit. Setting goOn to 0 ends the walk.
    const auto visitor = [](CHtmlTreeCtrl *, CExtendData *record, void *context, int &goOn) {
        auto *visit = static_cast<Visit *>(context);
        visit->texts.push_back(record->GetString(51002));
        if (visit->texts.size() == visit->stopAfter)
            goOn = 0;
    };
    Visit all{{}, 0};
    tree->ForEachItem(visitor, &all);
    // 小说 comes between the two top items because a branch is finished before the next item begins.
    EXPECT_EQ(all.texts, (std::vector<std::string>{ToSystem(QStringLiteral("文学")), ToSystem(QStringLiteral("小说")),
                                                   ToSystem(QStringLiteral("期刊<b>杂志</b>"))}));
    Visit two{{}, 2};
    tree->ForEachItem(visitor, &two);
    // The walk stops after 文学 and 小说 and doesn't reach the second top item.
    EXPECT_EQ(two.texts.size(), 2u);
}
