#pragma once

// A form's context menu shown as a page in a popup window: one row per item of the menu definition in the
// page's table "MainTable", placed under a control or at the mouse cursor; a click on a command runs its
// program flow in the owner's context. Item texts go into the page as text. The flows a row names are
// found through the handle table and only among this menu's own.

#include "BaseLib/Core/RefPtr.h"
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtendData;
class CHtmlEventObj;

class CContextMenuWnd : public CPopupHtmlWnd
{
public:
    CContextMenuWnd(CHtmlBase *placementOwner, std::string menuName, CExtendData *definition);
    ~CContextMenuWnd() override;

    // Keeps the owner's handle as well: the popup's own pointer to it is not counted.
    int Create(CHtmlBase *owner, const QRect &rectangle) override;
    const std::string &GetMenuName() const { return m_menuName; }
    CExtendData *GetMenuDefinition() const { return m_definition.Get(); }
    // The object the chosen flows run on when the popup has no page object as owner (a page's parser);
    // not counted: kept as a handle, so an owner gone meanwhile reads as none.
    void SetFlowOwner(CBase *owner);
    CBase *GetFlowOwner() const;
    // True once the menu page has its table and the rows are built.
    bool IsMenuReady() const { return m_hooked; }
    // The rows are built anew for the new definition.
    void SetMenuDefinition(CExtendData *definition);
    int BuildMenu();
    int TrackPopup(bool show) override;
    // The width the text column was given and the widest text it holds, after the last BuildMenu.
    int GetItemWidth() const { return m_itemWidth; }
    int GetWidestText() const { return m_widestText; }

protected:
    int FilterMessage(QObject *receiver, QEvent *event, bool &end) override;
    void OnDocumentReady() override;
    void OnPopupStart() override;

private:
    static void OnItemClick(CHtmlEventObj *event, void *data);
    static void OnItemOver(CHtmlEventObj *event, void *data);
    static void OnItemOut(CHtmlEventObj *event, void *data);
    void SetRowClasses(CHtmlEventObj *event, bool highlighted);
    void Place();
    // The window 4 pixels wider and taller than the menu's table.
    void FitToTable();

    CBase *PlacementOwner() const;

    // Handles into the table of live objects: the menu may outlive each of them.
    std::int32_t m_placementOwner = 0;
    std::int32_t m_popupOwner = 0;
    std::int32_t m_flowOwner = 0;
    std::string m_menuName;
    RefPtr<CExtendData> m_definition;
    std::vector<RefPtr<CExtendData>> m_flows;
    RefPtr<CExtendData> m_selectedFlow;
    bool m_hooked = false;
    int m_itemWidth = 0;
    int m_widestText = 0;
};
