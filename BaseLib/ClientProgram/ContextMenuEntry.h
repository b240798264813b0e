#pragma once

// One context menu of a page: its menu id and the pop-up window that shows the menu page. Destroying
// the entry destroys the window.

#include <memory>
#include <string>

#include "BaseLib/Core/RefPtr.h"

class CBase;
class CContextMenuWnd;
class CExtendData;

class CContextMenuEntry
{
public:
    CContextMenuEntry(std::string menuID, CExtendData *menu);
    ~CContextMenuEntry();
    CContextMenuEntry(const CContextMenuEntry &) = delete;
    CContextMenuEntry &operator=(const CContextMenuEntry &) = delete;

    const std::string &GetMenuID() const { return m_menuID; }
    CExtendData *GetMenu() const { return m_menu.Get(); }
    // Makes the menu window (0, 0, 300, 300) for the owner (a page object places the menu and runs its
    // flows; any other owner runs the flows) and opens the menu page, which pops the menu up once it has
    // loaded; 0, or -1 without a window.
    int Create(const std::string &url, CBase *owner);
    // Pops the menu up again.
    void TrackMenu(int flag);
    int GetShowCount() const { return m_shown; }
    CContextMenuWnd *GetWindow() const { return m_window.get(); }

private:
    std::string m_menuID;
    RefPtr<CExtendData> m_menu;
    std::unique_ptr<CContextMenuWnd> m_window;
    int m_shown = 0;
};
