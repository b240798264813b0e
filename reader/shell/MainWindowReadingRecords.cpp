// The window's close and minimise while a book is open, which the reading records follow, and the search
// lists a click elsewhere closes.
#include "reader/shell/MainWindow.h"

#include "reader/shell/ReadingSide.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QEvent>

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    CToolBar *toolBar = m_readingSide->toolBar();
    if (event->type() == QEvent::MouseButtonPress)
    {
        if (m_book.isOnShelf() && m_shelfScreen->list())
            m_shelfScreen->list()->hideSearchHistory();
        else if (!m_book.isOnShelf() && toolBar)
            toolBar->hideSearch(true);
    }
    if (watched == this && m_readingSide->readWidget() && !m_book.isOnShelf())
    {
        if (event->type() == QEvent::Close)
            m_readingSide->tracker().windowClosing();
        else if (event->type() == QEvent::WindowStateChange)
            m_readingSide->tracker().windowStateChanged(windowState() & Qt::WindowMinimized);
    }
    return QMainWindow::eventFilter(watched, event);
}
