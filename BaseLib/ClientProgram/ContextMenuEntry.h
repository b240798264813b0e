#pragma once

// One context menu of a page: its menu id and the pop-up window that shows the menu page. Destroying
// the entry destroys the window.

#include <memory>
#include <string>

#include "BaseLib/Core/RefPtr.h"

class CExtendData;
class CHtmlWnd;

class CContextMenuEntry
{
public:
    CContextMenuEntry(std::string menuID, CExtendData *menu);
    ~CContextMenuEntry();
    CContextMenuEntry(const CContextMenuEntry &) = delete;
    CContextMenuEntry &operator=(const CContextMenuEntry &) = delete;

    const std::string &GetMenuID() const { return m_menuID; }
    CExtendData *GetMenu() const { return m_menu.Get(); }
    // Makes the pop-up window (0, 0, 300, 300) and opens the menu page in it; 0, or -1 without a window.
    int Create(const std::string &url);
    // Shows the window again at the pointer.
    void TrackMenu(int flag);
    int GetShowCount() const { return m_shown; }
    CHtmlWnd *GetWindow() const { return m_window.get(); }

private:
    std::string m_menuID;
    RefPtr<CExtendData> m_menu;
    std::unique_ptr<CHtmlWnd> m_window;
    int m_shown = 0;
};
