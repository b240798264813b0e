#include "BaseLib/FormControls/MenuPageItems.h"

#include "BaseLib/ClientProgram/WindowParser.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/MenuItemCtrl.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"

namespace
{
constexpr int kMenuSection = 86009;
constexpr int kMenuItemSection = 86010;
const char kMenuParameter[] = "_ctrlFmt_";

// The entries of every menu of the definition, in order.
CExtendDataArray MenuEntries(CExtendData *definition)
{
    CExtendDataArray menus;
    definition->CollectChildren(kMenuSection, menus);
    CExtendDataArray entries;
    for (const RefPtr<CExtendData> &menu : menus)
        menu->CollectChildren(kMenuItemSection, entries);
    return entries;
}

// An entry's caption: its caption expression, else its RUID.
std::string Caption(CHtmlDropDownMenuCtrl &owner, CExtendData &entry)
{
    std::string caption;
    if (const RefPtr<CExtendData> expression = AdoptRef(entry.FindChild(formctrl::kExpressionSection)))
    {
        std::int32_t type = 0;
        if (owner.EvaluateExpression(expression.Get(), nullptr, caption, type, nullptr, nullptr) == -1)
            caption.clear();
    }
    return caption.empty() ? entry.GetString(formctrl::kRuid) : caption;
}
} // namespace

CMenuPageItems::~CMenuPageItems()
{
    DeleteAll();
}

int CMenuPageItems::Build(CParser *menuParser, CHtmlDropDownMenuCtrl *owner)
{
    DeleteAll();
    auto *page = dynamic_cast<CWindowParser *>(menuParser);
    CBase *received = nullptr;
    CHtmlDocument document;
    CHtmlElement list;
    if (page == nullptr || owner == nullptr || page->GetParameterObject(kMenuParameter, received) != 0 ||
        page->GetDisplayDocument(document) != 0 ||
        (document.GetElementByID(kItemListID, list) != 0 && document.GetBody(list) != 0))
        return 0;
    auto *definition = dynamic_cast<CExtendData *>(received);
    if (definition == nullptr)
        return 0;
    m_parserHandle = CHandleTable::HandleOf(page);
    for (const RefPtr<CExtendData> &entry : MenuEntries(definition))
    {
        CHtmlElement element;
        if (document.CreateElement("div", element) != 0)
            continue;
        element.SetID(FormatText("%s_menuItem_%d", owner->GetCtrlID().c_str(), static_cast<int>(m_items.size())));
        element.SetClassName("item");
        element.SetInnerText(Caption(*owner, *entry));
        if (list.AppendChild(element) != 0)
            continue;
        RefPtr<CHtmlCtrl> made;
        try
        {
            made = AdoptRef(CreateCtrlOnElement(element, CHtmlMenuItemCtrl::kCtrlType, page));
        }
        catch (const CThrow &)
        {
        }
        auto *item = dynamic_cast<CHtmlMenuItemCtrl *>(made.Get());
        if (item == nullptr)
        {
            element.RemoveNode(1);
            continue;
        }
        item->SetItemRecord(entry.Get());
        item->SetOwnerMenu(owner);
        item->ApplyStatus();
        page->AddControl(item);
        m_items.push_back(KeepRef(item));
    }
    return static_cast<int>(m_items.size());
}

int CMenuPageItems::DeleteAll()
{
    auto *page = m_parserHandle != 0 ? dynamic_cast<CWindowParser *>(CHandleTable::ObjectOf(m_parserHandle)) : nullptr;
    const std::vector<RefPtr<CHtmlMenuItemCtrl>> items = std::move(m_items);
    m_items.clear();
    m_parserHandle = 0;
    for (const RefPtr<CHtmlMenuItemCtrl> &item : items)
    {
        item->DetachAllEvents();
        if (page != nullptr)
        {
            page->RemoveControl(item->GetCtrlID());
            item->GetElement().RemoveNode(1);
        }
    }
    return static_cast<int>(items.size());
}
