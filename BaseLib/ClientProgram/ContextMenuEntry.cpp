#include "BaseLib/ClientProgram/ContextMenuEntry.h"

#include <QCursor>

#include "BaseLib/Core/ExtendData.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"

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

int CContextMenuEntry::Create(const std::string &url)
{
    m_window = std::make_unique<CHtmlWnd>(nullptr, Qt::Popup);
    if (m_window->Create(QRect(0, 0, 300, 300)) != 0)
    {
        m_window.reset();
        return -1;
    }
    m_window->Navigate2(url);
    TrackMenu(1);
    return 0;
}

void CContextMenuEntry::TrackMenu(int)
{
    if (!m_window)
        return;
    m_window->move(QCursor::pos());
    m_window->show();
    m_window->raise();
    ++m_shown;
}
