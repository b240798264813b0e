#pragma once

// The drop-down menu control (type 190): a frame that shows a menu page. The control assembles the menu
// definition from its format, inline or downloaded from the menu server page for the signed-in user, and
// hands it to the menu page's parser as the page parameter "_ctrlFmt_"; the menu page builds its item
// controls from it. The control keeps the highlighted item and forwards script calls to the menu page.
// The menu page finds this control by "MenuWndID" and its page's parser by a handle ("parentParser").

#include "BaseLib/Core/MenuOwnerTarget.h"
#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/FormControls/MenuPageItems.h"
#include "BaseLib/HtmlCtrl/HtmlCtrl.h"
#include "BaseLib/HtmlCtrl/HtmlCtrlTypes.h"

#include <cstdint>
#include <string>

class CHtmlDocument;
class CHtmlMenuItemCtrl;
class CParser;
class CParserComDriver;
class CParserHostDriver;

class CHtmlDropDownMenuCtrl : public CHtmlCtrl, public IMenuOwnerTarget
{
public:
    static constexpr std::int32_t kCtrlType = 190;
    static constexpr const char *kDefaultMenuPage = "/release/format1/dropdownmenu.htm";
    static constexpr int kMenuTimeoutMs = 30000;

    static void RegisterCtrlType();

    CHtmlDropDownMenuCtrl();
    ~CHtmlDropDownMenuCtrl() override;

    std::int32_t GetCtrlType() override;
    std::int32_t OnCreate() override;
    std::int32_t InvokeMethod(CBase *caller, const std::string &methodName, CExtendData *parameters,
                              CExtendData *flowParameters, CExtendData *localVariables, std::int32_t flag,
                              CBase *runningFlow) override;
    std::int32_t Refresh(CBase *context) override;
    // The page goes away: the active item is let go and the menu page's items are taken off it.
    std::int32_t DetachAllEvents() override;

    // Highlights the item (state 4) and returns the previous one to normal (state 1).
    virtual void SetActiveItem(CHtmlMenuItemCtrl *item);
    // Takes the menu page's items off it (the active item first).
    void DeleteAllItems();
    // Fills the menu definition again from the format; 0, or -1 with the reason in the error text.
    virtual std::int32_t LoadMenuFormat(int &changed);
    // The menu page's address with its query; changed when it differs from the page shown.
    virtual std::int32_t BuildMenuPageURL(std::string &address, int &changed);
    // The menu page's parser has started: it receives the menu definition.
    virtual void AttachMenuParser(CParser *parser);
    // The menu page's parser starting: it attaches and, when it received the menu, has started again with it.
    std::int32_t AttachStartingMenuParser(CParser *child) override;

    // No reference added; null when none.
    CHtmlMenuItemCtrl *GetActiveItem() const { return m_activeItem.Get(); }
    // The menu page's parser while it is alive and attached; null otherwise (no reference added).
    CParser *GetMenuParser();
    int GetMenuDocument(CHtmlDocument &document);
    CParserHostDriver *GetMenuHostDriver();
    // Binds the driver to the menu page's parser component through its host: the host's answer, or -1
    // (the driver untouched) without a host.
    std::int32_t GetMenuParserCOM(CParserComDriver &component);
    CExtendData *GetMenuDefinition() const { return m_menuDefinition.Get(); }
    const std::string &GetMenuPageURL() const { return m_menuPageURL; }
    // The item controls built in the menu page from the menu it received.
    const CMenuPageItems &GetPageItems() const { return m_pageItems; }

    // The menu page's own side: a page whose address carries "parentParser" and "MenuWndID" attaches its
    // parser to the menu control of that id. 0 when attached, -1 (reason in the child's error text) when
    // the address names no live parser or no such control.
    static std::int32_t AttachToOwnerMenu(CParser *child, const std::string &pageAddress);

private:
    // Hands the menu definition to the menu parser as "_ctrlFmt_" and builds the menu page's items from it;
    // 0 when it was handed.
    std::int32_t HandMenuToParser();
    // Takes the parser as the menu parser, loads the menu and hands it over; 0 when it was handed.
    std::int32_t TakeMenuParser(CParser *parser);
    // Downloads one menu address and appends the menu it brings; 0, or -1 with the error text.
    std::int32_t DownloadMenu(const std::string &address);

    RefPtr<CExtendData> m_menuDefinition;
    std::string m_menuPageURL;
    RefPtr<CHtmlMenuItemCtrl> m_activeItem;
    CMenuPageItems m_pageItems;
    // A handle, so that a menu parser that went away reads as none.
    std::int32_t m_menuParserHandle = 0;
    static const CHtmlCtrlTypeRecord *s_typeRecord;
};

// Completes a menu definition for the page's user from the menu server page, once: nothing when it has no
// formatID or its loadFlag is not 'U'; afterwards loadFlag is 'D'. A failed download throws CThrow.
void LoadUserMenuFormat(CParser *parser, CExtendData *menuDefinition);

// Registers type 190 and the menu item types 50180, 50182, 50183 and 50184, and LoadUserMenuFormat as
// the loader of the controls' drop-down context menus.
void RegisterHtmlDropDownMenuCtrlType();
