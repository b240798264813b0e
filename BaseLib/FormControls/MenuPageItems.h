#pragma once

// The item controls of a menu page: one for each entry of the menu definition the page received as
// "_ctrlFmt_", each on an element of its own added to the page's item list (the element "menuItems", else
// the body) and known to the page's parser, all taken off the page together before a new menu is shown.
// An entry that holds entries of its own (or is of menu item type 'P') opens a sub-menu: its entries are
// built into a list of their own right after it, hidden until the entry's hover timer shows it. The item
// types say what an item is: 50180 a command of the top menu, 50182 an entry that opens a sub-menu, 50183
// a command of a sub-menu, 50184 a separator (menu item type 'S').

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtendData;
class CHtmlDocument;
class CHtmlDropDownMenuCtrl;
class CHtmlMenuItemCtrl;
class CParser;
class ICtrlParser;

class CMenuPageItems
{
public:
    static constexpr const char *kItemListID = "menuItems";
    // Sub-menus nested deeper than this are not built (a definition is outside input).
    static constexpr int kDeepestSubMenu = 16;

    CMenuPageItems() = default;
    CMenuPageItems(const CMenuPageItems &) = delete;
    CMenuPageItems &operator=(const CMenuPageItems &) = delete;
    ~CMenuPageItems();

    // Builds the items of the menu the menu page's parser received, for the owner menu, in place of the
    // ones built before; the number built (sub-menu items included).
    int Build(CParser *menuParser, CHtmlDropDownMenuCtrl *owner);
    // Takes every item and sub-menu list off its page and out of the page's parser; the number of items
    // removed. The owner lets go of its active item first.
    int DeleteAll();

    // Every item, each sub-menu's right after the item that opens it.
    const std::vector<RefPtr<CHtmlMenuItemCtrl>> &Items() const { return m_items; }
    // The item whose sub-menu holds the item; null for the top menu's and for items not built here.
    CHtmlMenuItemCtrl *ParentOf(const CHtmlMenuItemCtrl *item) const;
    // The id of the list element of the sub-menu the item opens; empty when it opens none.
    std::string SubMenuID(const CHtmlMenuItemCtrl *opener) const;
    // The pointer rests on the item: every sub-menu not on its way (its own, its parents') closes.
    void ShowPathTo(const CHtmlMenuItemCtrl *item);

private:
    struct SubMenu
    {
        const CHtmlMenuItemCtrl *opener;
        RefPtr<CHtmlElement> list;
        std::string id;
    };
    struct BuildContext
    {
        CParser *parser;
        ICtrlParser *page;
        CHtmlDocument *document;
        CHtmlDropDownMenuCtrl *owner;
    };
    // The entries into the list, for the sub-menu of parent (null: the top menu) at path ("" at the top).
    void BuildLevel(const BuildContext &context, CHtmlElement &list, const std::vector<RefPtr<CExtendData>> &entries,
                    CHtmlMenuItemCtrl *parent, const std::string &path, int depth);
    bool IsOnWayTo(const CHtmlMenuItemCtrl *opener, const CHtmlMenuItemCtrl *item) const;

    std::vector<RefPtr<CHtmlMenuItemCtrl>> m_items;
    std::vector<CHtmlMenuItemCtrl *> m_parents;
    std::vector<SubMenu> m_subMenus;
    // The menu page's parser by handle: a page that went away reads as none.
    std::int32_t m_parserHandle = 0;
};
