/*
 * Builds a tree of menu entries into page elements with an item control on each, and takes them
 * off again. Build finds the page, the definition and the list element, then BuildLevel walks the
 * entries depth first and calls itself for each sub-menu. m_items and m_parents run in parallel,
 * so an index in one is valid in the other, and both grow and empty together. The parent and
 * opener pointers are plain ones, kept valid by the references in m_items. Hovering only closes
 * lists here, through ShowPathTo; opening one is left to the opener's timer script.
 */
#include "BaseLib/FormControls/MenuPageItems.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/Core/FormatText.h"
#include "BaseLib/Core/HandleTable.h"
#include "BaseLib/Core/Throw.h"
#include "BaseLib/FormControls/DropDownMenuCtrl.h"
#include "BaseLib/FormControls/FormCtrlItemIds.h"
#include "BaseLib/FormControls/MenuItemCtrl.h"
#include "BaseLib/HtmlDOM/CtrlParser.h"
#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlStyle.h"

#include <algorithm>
#include <cctype>

namespace
{
constexpr int kMenuSection = 86009;
constexpr int kMenuItemSection = 86010;
constexpr int kMenuItemType = 66010;
const char kMenuParameter[] = "_ctrlFmt_";

enum class EntryKind
{
    Command,
    Opener,
    Separator,
};

// The entries of every menu of the definition, in order.
CExtendDataArray MenuEntries(CExtendData *definition)
{
    CExtendDataArray menus;
    definition->CollectChildren(kMenuSection, menus);
    CExtendDataArray entries;
    // One array is passed for every menu, so menus of three and two entries give a single top
    // level of five.
    for (const RefPtr<CExtendData> &menu : menus)
        menu->CollectChildren(kMenuItemSection, entries);
    return entries;
}

EntryKind KindOf(CExtendData &entry, const CExtendDataArray &subEntries)
{
    char type = 'C';
    entry.GetChar(kMenuItemType, type, 'C');
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    type = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
    // Entries of its own outweigh the type letter: an 'S' entry with children is an opener.
    // Letters other than 'P' and 'S' make a command.
    if (!subEntries.empty() || type == 'P')
        return EntryKind::Opener;
    return type == 'S' ? EntryKind::Separator : EntryKind::Command;
}

std::int32_t ItemTypeOf(EntryKind kind, int depth)
{
    switch (kind)
    {
    case EntryKind::Opener:
        return CHtmlMenuItem50182Ctrl::kCtrlType;
    case EntryKind::Separator:
        return CHtmlMenuItem50184Ctrl::kCtrlType;
    case EntryKind::Command:
        break;
    }
    // Depth matters for commands alone; openers and separators have one type at every level.
    return depth == 0 ? CHtmlMenuItemCtrl::kCtrlType : CHtmlMenuItem50183Ctrl::kCtrlType;
}

const char *ClassOf(EntryKind kind)
{
    switch (kind)
    {
    case EntryKind::Opener:
        // Two class names, so that style rules for "item" match openers as well.
        return "item opener";
    case EntryKind::Separator:
        return "separator";
    case EntryKind::Command:
        break;
    }
    return "item";
}

// An entry's caption: its caption expression, else its RUID.
std::string Caption(CHtmlDropDownMenuCtrl &owner, CExtendData &entry)
{
    std::string caption;
    if (const RefPtr<CExtendData> expression = AdoptRef(entry.FindChild(formctrl::kExpressionSection)))
    {
        std::int32_t type = 0;
        // The owner evaluates the expression, as the item's control doesn't exist yet. Text left
        // by a failed evaluation is dropped, so that the RUID takes its place.
        if (owner.EvaluateExpression(expression.Get(), nullptr, caption, type, nullptr, nullptr) == -1)
            caption.clear();
    }
    return caption.empty() ? entry.GetString(formctrl::kRuid) : caption;
}

// The menu page's parser when it keeps its page's controls (a window's parser does), else null.
ICtrlParser *ControlKeeperOf(CParser *parser)
{
    ICtrlParser *page = CtrlParserOf(parser);
    return page != nullptr && page->KeepsControls() ? page : nullptr;
}

void SetShown(CHtmlElement &element, bool shown)
{
    CHtmlStyle style;
    if (element.GetStyle(style) == 0)
        style.SetDisplay(shown ? std::string() : std::string("none"));
}
} // namespace

CMenuPageItems::~CMenuPageItems()
{
    DeleteAll();
}

int CMenuPageItems::Build(CParser *menuParser, CHtmlDropDownMenuCtrl *owner)
{
    // Runs before the checks: a build that fails on any of them leaves no items of the former
    // menu.
    DeleteAll();
    ICtrlParser *page = ControlKeeperOf(menuParser);
    CBase *received = nullptr;
    CHtmlDocument document;
    CHtmlElement list;
    // The body is asked for only when the page has no "menuItems" element; the build gives up when
    // both are missing.
    if (page == nullptr || owner == nullptr || page->GetParameterObject(kMenuParameter, received) != 0 ||
        page->GetDisplayDocument(document) != 0 ||
        (document.GetElementByID(kItemListID, list) != 0 && document.GetBody(list) != 0))
        return 0;
    auto *definition = dynamic_cast<CExtendData *>(received);
    if (definition == nullptr)
        return 0;
    // Set before the first item is made, since DeleteAll finds the page to clean through this
    // handle.
    m_parserHandle = CHandleTable::HandleOf(menuParser);
    // Plain pointers, the document's to a local of this call: the context must not outlive Build.
    const BuildContext context{menuParser, page, &document, owner};
    BuildLevel(context, list, MenuEntries(definition), nullptr, std::string(), 0);
    return static_cast<int>(m_items.size());
}

void CMenuPageItems::BuildLevel(const BuildContext &context, CHtmlElement &list,
                                const std::vector<RefPtr<CExtendData>> &entries, CHtmlMenuItemCtrl *parent,
                                const std::string &path, int depth)
{
    const std::string ownerID = context.owner->GetCtrlID();
    // Counts the items made, not the entries read, so a skipped entry leaves no gap in the
    // numbering.
    int built = 0;
    for (const RefPtr<CExtendData> &entry : entries)
    {
        CExtendDataArray subEntries;
        entry->CollectChildren(kMenuItemSection, subEntries);
        const EntryKind kind = KindOf(*entry, subEntries);
        // The second top entry gets "1" and its first sub-entry "1_0"; with the owner id "m" their
        // elements are "m_menuItem_1" and "m_menuItem_1_0".
        const std::string itemPath = path.empty() ? FormatText("%d", built) : FormatText("%s_%d", path.c_str(), built);
        CHtmlElement element;
        if (context.document->CreateElement("div", element) != 0)
            continue;
        element.SetID(FormatText("%s_menuItem_%s", ownerID.c_str(), itemPath.c_str()));
        element.SetClassName(ClassOf(kind));
        if (kind != EntryKind::Separator)
            element.SetInnerText(Caption(*context.owner, *entry));
        if (list.AppendChild(element) != 0)
            continue;
        RefPtr<CHtmlCtrl> made;
        // An entry whose control can't be created is passed over, and the rest of the menu is
        // still built.
        try
        {
            made = AdoptRef(CreateCtrlOnElement(element, ItemTypeOf(kind, depth), context.parser));
        }
        catch (const CThrow &)
        {
        }
        auto *item = dynamic_cast<CHtmlMenuItemCtrl *>(made.Get());
        if (item == nullptr)
        {
            // The element is already in the list, so it has to be taken out again when it gets no
            // item control.
            element.RemoveNode(1);
            continue;
        }
        ++built;
        // The record must be in place before ApplyStatus, which reads the status from it.
        item->SetItemRecord(entry.Get());
        item->SetOwnerMenu(context.owner);
        item->ApplyStatus();
        context.page->AddControl(item);
        // These two pushes belong together: ParentOf uses the index of one vector in the other.
        m_items.push_back(KeepRef(item));
        m_parents.push_back(parent);

        auto *opener = dynamic_cast<CHtmlMenuItem50182Ctrl *>(item);
        const RefPtr<CHtmlElement> subList = MakeRef<CHtmlElement>();
        // Top items have depth 0, so an opener at depth 16 is still made but gets no list and no
        // sub-menu id. A 'P' entry without entries does get a list, an empty one.
        if (opener == nullptr || depth + 1 > kDeepestSubMenu || context.document->CreateElement("div", *subList) != 0)
            continue;
        const std::string subID = FormatText("%s_subMenu_%s", ownerID.c_str(), itemPath.c_str());
        subList->SetID(subID);
        subList->SetClassName("subMenu");
        // Hidden before it joins the page, so it is not seen open for a moment.
        SetShown(*subList, false);
        if (list.AppendChild(*subList) != 0)
            continue;
        // Given only once the list is on the page; until then the opener's timer has nothing to
        // show.
        opener->SetSubMenuID(subID);
        m_subMenus.push_back(SubMenu{opener, subList, subID});
        // The recursion may reallocate m_items, which is harmless because opener points to the
        // control and not into the vector.
        BuildLevel(context, *subList, subEntries, opener, itemPath, depth + 1);
    }
}

CHtmlMenuItemCtrl *CMenuPageItems::ParentOf(const CHtmlMenuItemCtrl *item) const
{
    // Compares addresses only, so an item that isn't from this build is simply not found.
    for (std::size_t index = 0; index < m_items.size(); ++index)
        if (m_items[index].Get() == item)
            return m_parents[index];
    return nullptr;
}

std::string CMenuPageItems::SubMenuID(const CHtmlMenuItemCtrl *opener) const
{
    for (const SubMenu &subMenu : m_subMenus)
        if (subMenu.opener == opener)
            return subMenu.id;
    return std::string();
}

bool CMenuPageItems::IsOnWayTo(const CHtmlMenuItemCtrl *opener, const CHtmlMenuItemCtrl *item) const
{
    // The way from the top menu to an item is as long as the nesting, which the build bounds.
    for (const CHtmlMenuItemCtrl *step = item; step != nullptr; step = ParentOf(step))
        if (step == opener)
            return true;
    return false;
}

void CMenuPageItems::ShowPathTo(const CHtmlMenuItemCtrl *item)
{
    // With opener A holding opener B holding command c, resting on c or B keeps both lists and
    // resting on A closes B's. A null item closes every list.
    for (SubMenu &subMenu : m_subMenus)
        if (!IsOnWayTo(subMenu.opener, item))
            SetShown(*subMenu.list, false);
}

int CMenuPageItems::DeleteAll()
{
    // When the page is gone this is null: the items then lose their events and references, and no
    // element is touched.
    ICtrlParser *page = m_parserHandle != 0
                            ? ControlKeeperOf(dynamic_cast<CParser *>(CHandleTable::ObjectOf(m_parserHandle)))
                            : nullptr;
    // The members are emptied before any control or page is called, so a call that comes back here
    // finds nothing to delete. The local vectors keep the items alive until the end.
    const std::vector<RefPtr<CHtmlMenuItemCtrl>> items = std::move(m_items);
    std::vector<SubMenu> subMenus = std::move(m_subMenus);
    m_items.clear();
    m_parents.clear();
    m_subMenus.clear();
    m_parserHandle = 0;
    for (const RefPtr<CHtmlMenuItemCtrl> &item : items)
    {
        item->DetachAllEvents();
        if (page != nullptr)
        {
            page->RemoveControl(item->GetCtrlID());
            // The argument 1 removes the node together with its children.
            item->GetElement().RemoveNode(1);
        }
    }
    if (page != nullptr)
        for (SubMenu &subMenu : subMenus)
            subMenu.list->RemoveNode(1);
    return static_cast<int>(items.size());
}
