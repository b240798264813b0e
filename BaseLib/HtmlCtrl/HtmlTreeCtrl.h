#pragma once

// The tree control (type 100): a tree of items that lives in the page's markup. The tree's element holds
// one div per top-level item; an item div holds its content span and, once it has children, a child
// container div. The records of the items are kept, nested like the items, in the control data; item
// objects (CHtmlTreeItem) are made whenever an item is needed, bound to a div and its record, and released.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

class CHtmlTreeItem;

class CHtmlTreeCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 100;
    // Messages and their event names.
    static constexpr std::int32_t kItemClick = 51001;
    static constexpr std::int32_t kItemSelChanging = 51002;
    static constexpr std::int32_t kItemSelChanged = 51003;
    static constexpr std::int32_t kItemExpanding = 51004;
    static constexpr std::int32_t kItemExpanded = 51005;
    static constexpr std::int32_t kItemDelete = 51006;
    static constexpr std::int32_t kItemDblClick = 51007;
    static constexpr std::int32_t kItemUnselChanging = 51008;
    static constexpr std::int32_t kItemUnselChanged = 51009;
    // Records of the control data.
    static constexpr int kSelectedItemSection = 71001;
    static constexpr int kNormalItemSection = 71002;
    static constexpr int kItemSection = 71003;
    static constexpr int kChildItemSection = 71010;
    static constexpr int kNewItem = 51051;
    static constexpr int kTempResult = 50004;
    static constexpr int kHtmlElementID = 50003;
    // Texts of the event parameter record and of the parser notice.
    static const char *const kSelectedItemName;

    static void RegisterCtrlType();

    CHtmlTreeCtrl();

    // Appends a new div to the parent element and makes it the tree; 0 or -1.
    virtual std::int32_t CreateInElement(CHtmlElement &parent, const std::string &id, CParser *parser);
    // A new, unbound item with one reference for the caller.
    virtual CHtmlTreeItem *CreateItemObject();

    // Adds the new item object as the last top-level item.
    void InsertItem(const std::string &text, CHtmlTreeItem *item);
    void InsertItem(const std::string &text, const std::string &image, const std::string &selectedImage,
                    CHtmlTreeItem *item);
    std::int32_t InsertItemElement(CHtmlTreeItem *item, int position, bool create, CHtmlElement *relative);
    // Binds an item object whose element is attached to its record; -1 when no record has its id.
    std::int32_t BindItem(CHtmlTreeItem *item);
    // The record with the element id (without case), no reference added; null when none.
    CExtendData *FindItemRecord(const std::string &id);
    std::int32_t GetSelectedItem(CHtmlTreeItem *item);
    std::string GetSelectedID();
    // 0 on a completed change; -1 without control data, for the selected item, or when refused.
    std::int32_t SelectItem(CHtmlTreeItem *item);
    // -1 when a handler refused, else the result of removing the element.
    std::int32_t DeleteItem(CHtmlTreeItem *item);
    // 0 directly in a child container, 1 inside another div, -1 with no div above.
    std::int32_t IsInChildContainer(CHtmlElement &element);
    // A new bound item for the first top-level div; null when none. The caller releases it.
    CHtmlTreeItem *GetFirstItem();
    using ItemVisitor = void (*)(CHtmlTreeCtrl *tree, CExtendData *record, void *context, int &goOn);
    void ForEachItem(ItemVisitor visitor, void *context);

    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    void OnDblClick(CHtmlEventObj *event, CBase *extra) override;
    std::int32_t GetCtrlType() override;
    CBase *GetObjectProperty(const std::string &name) override;
    std::int32_t GetSectionObject(std::int32_t sectionID, CBase *&object, CExtendData *parameters) override;

private:
    // The item under a click with its event parameter record; false when the click is not on an item.
    bool ItemUnderClick(CHtmlEventObj *event, RefPtr<CHtmlTreeItem> &item, RefPtr<CExtendData> &parameters,
                        CHtmlElement &source, bool bindAgain);
    // Item flows, tree flows and the registered handler; true when the handler refused.
    bool RaiseInFull(CHtmlTreeItem *item, std::int32_t message, const char *eventName, CExtendData *parameters);
    CExtendData *ChildItemSection();
    CExtendData *SelectedItemSection();
    CExtendData *BuildSelectionNotice();
    void SetSelectedID(const std::string &id);
    // A new item bound to the selection, or null with the error text.
    CHtmlTreeItem *SelectedItemOrError();

    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

// True when the event parameter record says a handler refused the event.
bool IsTreeEventRefused(CExtendData *parameters);
