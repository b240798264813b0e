/*
 * Holds the one or two column choice; restore() only takes it over, while switchTo() also
 * announces it and lays the pages out again when the surface asks for that.
 */
#include "reader/view/ReadingPageMode.h"

#include "reader/view/ReadWidget.h"
#include "reader/view/ReadingSurface.h"
#include "reader/view/ReflowPageColumns.h"

ReadingPageMode::ReadingPageMode(ReadWidget &view) : QObject(&view), m_view(view) {}

void ReadingPageMode::restore(bool doublePage, bool update)
{
    m_double = doublePage;
    if (!update)
        return;
    if (doublePage)
        m_view.setSideBarOpen(false);
    else if (m_view.surface().hidesSideBarInDoublePage())
        m_view.setSideBarOpen(true);
}

void ReadingPageMode::switchTo(bool doublePage)
{
    m_view.hidePanels();
    m_view.hideToast();
    // Set before the signal and the surface, so either can already ask columns() for the new
    // count.
    m_double = doublePage;
    emit m_view.signal_switchDoubleRead(doublePage);
    if (m_view.surface().applyPageMode(doublePage))
        m_view.columns().layOutPagesAgain();
}
