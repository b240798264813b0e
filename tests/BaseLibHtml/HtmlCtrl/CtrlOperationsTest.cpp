// Operations of the control base beyond its value: areas of the element named by the format, handlers of
// the page on the element, the control's popup window, and menus dropped down under the control.

#include "BaseLib/ClientProgram/ContextMenuEntry.h"
#include "BaseLib/Core/DataItemIds.h"
#include "BaseLib/HtmlCtrl/ContextMenuWnd.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/UserMenuLoader.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"
#include "tests/BaseLibHtml/HtmlCtrl/ControlTestSupport.h"
#include "tests/support/HtmlCallRecord.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace ctrltest;

namespace
{
// title and author lie inside card while title2 stands beside it, which makes title2 an element
// that is on the page but not the control's own.
const char *const kPage = R"(<html><body>
<div id="card" style="width:200px"><span id="title">书名</span><span id="author">作者</span></div>
<span id="title2">别处</span>
</body></html>)";

int g_clicks = 0;

// data must point to an int that lives as long as the handler is attached. The tests pass the
// global counter.
void CountClick(CHtmlEventObj *, void *data)
{
    ++*static_cast<int *>(data);
}

class CtrlOperationsTest : public ControlPageTest
{
protected:
    void SetUp() override
    {
        LoadPage(kPage);
        RefPtr<CExtendDataSection> format = ControlFormat("card", 20);
        // A1 lies one level down, in a group without a key, so finding it takes a search through
        // nested areas. A2 is at the top level, but its element is outside the control.
        CExtendData *areas = format->AddSection(DataItem::AreaSection);
        CExtendData *group = areas->AddSection(DataItem::AreaSection);
        CExtendData *title = group->AddSection(DataItem::AreaSection);
        title->AddStringItem(DataItem::RUID, "A1");
        title->AddStringItem(DataItem::ctrlID, "title");
        CExtendData *outside = areas->AddSection(DataItem::AreaSection);
        outside->AddStringItem(DataItem::RUID, "A2");
        outside->AddStringItem(DataItem::ctrlID, "title2");
        card = CreateAs(format.Get());
        ASSERT_TRUE(card);
        g_clicks = 0;
    }
    void TearDown() override
    {
        // Null when SetUp could not create the control.
        if (card)
            card->DetachAllEvents();
        ControlPageTest::TearDown();
    }
    RefPtr<CHtmlCtrl> card;
};
} // namespace

TEST_F(CtrlOperationsTest, AnAreaIsFoundByItsKeyAmongTheControlsOwnElements)
{
    CHtmlElement element;
    // The call gives two answers: the area's section from the format, and element bound to the
    // matching part of the page, here the span with "书名".
    CExtendData *area = card->FindAreaElement("A1", element);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetString(DataItem::ctrlID), "title");
    std::string text;
    element.GetInnerText(text);
    EXPECT_EQ(text, "书名");
    // An element outside the control, and a key no area has, give nothing.
    CHtmlElement other;
    EXPECT_EQ(card->FindAreaElement("A2", other), nullptr);
    EXPECT_EQ(card->FindAreaElement("A9", other), nullptr);
}

TEST_F(CtrlOperationsTest, APageHandlerOnTheElementGoesWithTheControlsEvents)
{
    // Success is a nonzero answer here, unlike the setters of a control, which answer 0.
    EXPECT_NE(card->AttachElementEvent("onclick", &CountClick, &g_clicks), 0);
    page.Run(QStringLiteral("document.getElementById('card').click()"));
    EXPECT_EQ(g_clicks, 1);
    // The page's handler was attached through the control and goes with the control's own events,
    // so the second click leaves the count at 1.
    card->DetachAllEvents();
    page.Run(QStringLiteral("document.getElementById('card').click()"));
    EXPECT_EQ(g_clicks, 1);
}

TEST_F(CtrlOperationsTest, ANewPopupWindowReplacesTheOldOne)
{
    auto first = std::make_unique<CPopupHtmlWnd>();
    // Turns null when the window is destroyed, so the window can be watched after the control has
    // taken it over.
    QPointer<CPopupHtmlWnd> watched = first.get();
    card->SetPopupWindow(std::move(first));
    EXPECT_EQ(card->GetPopupWindow(), watched.data());
    card->SetPopupWindow(std::make_unique<CPopupHtmlWnd>());
    // The old window is already gone when SetPopupWindow returns, not at some later turn of the
    // event loop.
    EXPECT_TRUE(watched.isNull());
    EXPECT_NE(card->GetPopupWindow(), nullptr);
}

TEST_F(CtrlOperationsTest, ADroppedDownMenuIsKeptOncePerMenuUnderTheControl)
{
    // Calls the method by its name, as a flow would, with the menu's RUID as the one argument.
    const auto drop = [&](const char *ruid) {
        return card->InvokeMethod(nullptr, "DropDownContextMenu", testsupport::CallRecord().Text(ruid).Get(), nullptr,
                                  nullptr, 0, nullptr);
    };
    // Without a menu loader registered the definition stays as it is.
    SetUserMenuLoader(nullptr);
    // Nothing answers there: the menu page never comes, which this test does not need.
    parser->systemURL = "127.0.0.1:9";
    EXPECT_EQ(drop(""), -1);
    EXPECT_EQ(card->GetErrorMessage(), "弹出下拉菜单必须提供菜单格式RUID");
    EXPECT_EQ(drop("M1"), 0) << card->GetErrorMessage();
    // The second call for the same RUID must find the first menu again. The parser's count and the
    // control's list of menus both stay at 1.
    EXPECT_EQ(drop("M1"), 0) << card->GetErrorMessage();
    EXPECT_EQ(parser->GetContextMenuCount(), 1u);
    const RefPtr<CExtendData> menus = AdoptRef(card->GetControlData()->FindChild(86009));
    ASSERT_TRUE(menus);
    EXPECT_EQ(menus->GetChildCount(), 1);
    CContextMenuEntry *entry = parser->GetContextMenu(0);
    ASSERT_NE(entry, nullptr);
    // Flows started from the menu belong to the control it was dropped from.
    EXPECT_EQ(entry->GetWindow()->GetFlowOwner(), card.Get());
    std::string placement;
    // The control's id is written into the menu's definition as the place to show it.
    entry->GetMenu()->GetStringByPath(placement, 86001, DataItem::ctrlID);
    EXPECT_EQ(placement, "card");
    // Done while card is still alive, because the menu's window names it as its flow owner.
    parser->Destroy();
}
