#pragma once

// One item of a tree control, bound for a while to the item's div and to its record in the tree's control
// data: it renders the item's button, check box, icon and label, expands and collapses it, records the
// check box, runs the item's own flows and inserts new items next to or below itself.

#include "BaseLib/HtmlCtrl/HtmlCtrl.h"

class CHtmlTreeCtrl;

class CHtmlTreeItem : public CHtmlCtrl
{
public:
    // State bits of the record.
    static constexpr int kExpanded = 1;
    static constexpr int kSelected = 2;
    static constexpr int kChecked = 8;
    // Content mask of SetItem.
    static constexpr int kMaskText = 1;
    static constexpr int kMaskImage = 2;
    static constexpr int kMaskSelectedImage = 4;
    static constexpr int kMaskCheck = 8;
    static constexpr int kMaskState = 16;
    // Expand codes.
    static constexpr int kExpand = 200;
    static constexpr int kCollapse = 201;
    static constexpr int kExpandNothing = 202;
    static constexpr int kToggle = 203;
    // Insert positions.
    static constexpr int kBefore = 11;
    static constexpr int kAfter = 12;
    static constexpr int kLastChild = 100;
    // Script methods.
    static constexpr int kSetTextMethod = 51101;
    static constexpr int kRefreshMethod = 51102;

    CHtmlTreeItem();
    ~CHtmlTreeItem() override;

    std::int32_t AttachToElement(CHtmlElement &element, CHtmlTreeCtrl *tree);
    void SetItemRecord(CExtendData *record);
    CExtendData *GetItemRecord() const { return m_record.Get(); }
    void SetParentRecord(CExtendData *record) { m_parentRecord = KeepRef(record); }
    CExtendData *GetParentRecord();
    void SetOwnerTree(CHtmlTreeCtrl *tree) { m_tree = tree; }
    CHtmlTreeCtrl *GetOwnerTree() const { return m_tree; }
    CParser *GetParser() override;
    // An item's data is its tree's.
    std::int32_t GetItemData(std::int32_t kind, RefPtr<CExtendData> &value, CExtendData *context) override;

    void SetItem(int mask, const std::string &text, const std::string &image, const std::string &selectedImage,
                 int state, int check);
    void Render();
    std::int32_t GetText(std::string &text);
    std::int32_t SetText(const std::string &text);
    std::int32_t SetImages(const std::string &image, const std::string &selectedImage);
    // 0 when the box is checked, -1 when not or without a box.
    std::int32_t GetCheck();
    // Checks the box for 0, clears it otherwise, and records the state.
    std::int32_t SetCheck(int flag);
    std::int32_t GetPartElement(const std::string &type, CHtmlElement &part);
    virtual std::int32_t PrepareItemSpan();
    int GetState();
    void SetState(int state);

    std::int32_t Expand(int code, CBase *argument = nullptr);
    virtual void OnLoadChildren(CBase *argument);
    virtual std::int32_t OnExpanded(CBase *argument);
    std::int32_t SetLoadState(char letter);
    char GetLoadState();

    std::int32_t FireItemMessage(std::int32_t message) { return FireMessage(message); }
    std::int32_t FireItemEvent(const std::string &eventName) { return FireEvent(eventName); }

    // New bound items for the sibling divs; null when none. The caller releases them.
    CHtmlTreeItem *GetNextItem();
    CHtmlTreeItem *GetPrevItem();

    void InsertChildItem(const std::string &text, int position, CHtmlTreeItem *newItem);
    void InsertChildItem(const std::string &text, int position, const std::string &image,
                         const std::string &selectedImage, CHtmlTreeItem *newItem);
    std::int32_t InsertChildElement(CHtmlTreeItem *newItem, int position);

    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t CallItemMethod(std::int32_t method, CExtendData *parameters);

private:
    bool HasChildren();
    CHtmlTreeItem *BoundSibling(bool next);
    bool ContentSpan(CHtmlElement &span);
    bool ChildContainer(CHtmlElement &container);

    CHtmlTreeCtrl *m_tree = nullptr;
    RefPtr<CExtendData> m_parentRecord;
    RefPtr<CExtendData> m_record;
};
