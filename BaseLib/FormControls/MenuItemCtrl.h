#pragma once

// The items of a drop-down menu page (type 50180 and the item kinds 50182, 50183, 50184): each holds the
// menu-item record it stands for, shows or hides its element by the record's status, runs the item's
// action (a user function or a program flow) when clicked, and drives the page's "popTimer" that opens a
// sub-menu after the pointer rested on the item.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <cstdint>
#include <string>

class CHtmlDropDownMenuCtrl;

class CHtmlMenuItemCtrl : public CHtmlCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50180;
    enum ItemState
    {
        kNormalState = 1,
        kTimerCancelledState = 2,
        kActiveState = 4,
    };

    static void RegisterCtrlType();

    CHtmlMenuItemCtrl();
    ~CHtmlMenuItemCtrl() override;

    std::int32_t GetCtrlType() override;
    // Binds the pointer events of the element: resting on the item highlights it and starts the timer,
    // leaving it cancels the timer.
    std::int32_t OnCreate() override;
    // A click runs the item.
    void OnClick(CHtmlEventObj *event, CBase *extra) override;
    void OnMouseOver(CHtmlEventObj *event, CBase *extra);
    void OnMouseOut(CHtmlEventObj *event, CBase *extra);

    // Shows the element for 'R' and 'W', hides it for any other letter; answers the letter.
    virtual char ApplyStatus();
    // A script put before the timer's own clean-up; 0 with the text (empty here).
    virtual std::int32_t GetPopupScript(std::string &script);
    virtual void SetItemState(int state) { m_state = state; }
    // The item's action: its user function ('U' items) or its program flow; the action's result.
    virtual std::int32_t RunItem();
    virtual void StartPopupTimer();
    virtual void CancelPopupTimer();
    virtual std::int32_t ItemHook() { return 0; }

    void SetItemRecord(CExtendData *record);
    CExtendData *GetItemRecord() const { return m_itemRecord.Get(); }
    void SetOwnerMenu(CHtmlDropDownMenuCtrl *menu);
    // Null when none was given or it has gone.
    CHtmlDropDownMenuCtrl *GetOwnerMenu() const;
    int GetItemState() const { return m_state; }

    // The name of a 'U' item's user function: the RUID before its first "_" unless that "_" leads.
    static std::string UserFunctionName(const std::string &ruid);

protected:
    // Runs a script in the window of the item's page; 0 when it ran.
    int RunPageScript(const std::string &script);

private:
    RefPtr<CExtendData> m_itemRecord;
    int m_state = kNormalState;
    // The owner menu is borrowed: named by its live-object handle.
    std::int32_t m_ownerHandle = 0;
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

// Item kinds: the item under their own type numbers. A menu page builds an entry that opens a sub-menu
// as 50182, a command of a sub-menu as 50183 and a separator as 50184 (see CMenuPageItems).
class CHtmlMenuItem50182Ctrl : public CHtmlMenuItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50182;
    static void RegisterCtrlType();
    std::int32_t GetCtrlType() override;
    // With the id of the list of its sub-menu, the hover timer shows that list when it fires.
    void SetSubMenuID(const std::string &id) { m_subMenuID = id; }
    const std::string &GetSubMenuID() const { return m_subMenuID; }
    std::int32_t GetPopupScript(std::string &script) override;

private:
    std::string m_subMenuID;
    static const CHtmlCtrlTypeRecord *s_kindRecord;
};

class CHtmlMenuItem50183Ctrl : public CHtmlMenuItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50183;
    static void RegisterCtrlType();
    std::int32_t GetCtrlType() override;

private:
    static const CHtmlCtrlTypeRecord *s_kindRecord;
};

class CHtmlMenuItem50184Ctrl : public CHtmlMenuItemCtrl
{
public:
    static constexpr std::int32_t kCtrlType = 50184;
    static void RegisterCtrlType();
    std::int32_t GetCtrlType() override;
    // A further hook of this kind; nothing to do yet.
    virtual std::int32_t KindHook(std::int32_t) { return 0; }

private:
    static const CHtmlCtrlTypeRecord *s_kindRecord;
};

// Registers the item and its kinds in the order 50180, 50182, 50183, 50184.
void RegisterHtmlMenuItemCtrlTypes();
