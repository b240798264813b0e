#pragma once

// The item controls of a menu page: one for each entry of the menu definition the page received as
// "_ctrlFmt_", each on an element of its own added to the page's item list (the element "menuItems", else
// the body) and known to the page's parser, all taken off the page together before a new menu is shown.

#include "BaseLib/Core/RefPtr.h"

#include <cstdint>
#include <vector>

class CHtmlDropDownMenuCtrl;
class CHtmlMenuItemCtrl;
class CParser;

class CMenuPageItems
{
public:
    static constexpr const char *kItemListID = "menuItems";

    CMenuPageItems() = default;
    CMenuPageItems(const CMenuPageItems &) = delete;
    CMenuPageItems &operator=(const CMenuPageItems &) = delete;
    ~CMenuPageItems();

    // Builds the items of the menu the menu page's parser received, for the owner menu, in place of the
    // ones built before; the number built.
    int Build(CParser *menuParser, CHtmlDropDownMenuCtrl *owner);
    // Takes every item off its page and out of the page's parser; the number removed. The owner lets go of
    // its active item first.
    int DeleteAll();

    const std::vector<RefPtr<CHtmlMenuItemCtrl>> &Items() const { return m_items; }

private:
    std::vector<RefPtr<CHtmlMenuItemCtrl>> m_items;
    // The menu page's parser by handle: a page that went away reads as none.
    std::int32_t m_parserHandle = 0;
};
