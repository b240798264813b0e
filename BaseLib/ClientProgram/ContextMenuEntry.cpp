#include "BaseLib/ClientProgram/ContextMenuEntry.h"

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/HtmlCtrl/ContextMenuWnd.h"
#include "BaseLib/HtmlDOM/HtmlBase.h"

#include <QMetaObject>

CContextMenuEntry::CContextMenuEntry(std::string menuID, CExtendData *menu)
    : m_menuID(std::move(menuID)), m_menu(KeepRef(menu))
{
}

CContextMenuEntry::~CContextMenuEntry()
{
    // A page still loading reports its end to the window: let it do so while the window is whole.
    if (m_window)
    {
        m_window->Stop();
        m_window->hide();
    }
}

int CContextMenuEntry::Create(const std::string &url, CBase *owner)
{
    auto *placer = dynamic_cast<CHtmlBase *>(owner);
    m_window = std::make_unique<CContextMenuWnd>(placer, m_menuID, m_menu.Get());
    m_window->SetFlowOwner(owner);
    if (m_window->Create(placer, QRect(0, 0, 300, 300)) != 0)
    {
        m_window.reset();
        return -1;
    }
    m_window->Navigate2(url);
    ++m_shown;
    return 0;
}

void CContextMenuEntry::TrackMenu(int)
{
    // A menu whose page is still loading opens by itself once it has loaded.
    if (!m_window || !m_window->IsMenuReady())
        return;
    // The menu runs a loop of its own: it opens after the call that asked for it has ended.
    CContextMenuWnd *menu = m_window.get();
    QMetaObject::invokeMethod(
        menu, [menu] { menu->TrackPopup(true); }, Qt::QueuedConnection);
    ++m_shown;
}
