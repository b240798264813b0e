// The window's thin side of the open book: the way back to the shelf, the reading view it shows, the
// service's answers about the book's reading, and the window's close and minimise while a book is open.
#include "reader/shell/MainWindow.h"

#include "reader/shell/BookOpener.h"
#include "reader/shell/ReadingTracker.h"
#include "reader/shell/ShelfScreen.h"
#include "reader/view/ShelfList.h"
#include "reader/view/ToolBar.h"

#include <QEvent>

// Both are asked while the window's children are destroyed too, after the opener is gone.
ReadWidget *MainWindow::readWidget() const
{
    return m_opener ? m_opener->readWidget() : nullptr;
}

CToolBar *MainWindow::toolBar() const
{
    return m_opener ? m_opener->toolBar() : nullptr;
}

void MainWindow::on_backShelf_slot()
{
    m_opener->backToShelf();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
    {
        if (m_onShelf && m_shelfScreen->list())
            m_shelfScreen->list()->hideSearchHistory();
        else if (!m_onShelf && toolBar())
            toolBar()->hideSearch(true);
    }
    if (watched == this && readWidget() && !m_onShelf)
    {
        if (event->type() == QEvent::Close)
            m_tracker->windowClosing();
        else if (event->type() == QEvent::WindowStateChange)
            m_tracker->windowStateChanged(windowState() & Qt::WindowMinimized);
    }
    return QMainWindow::eventFilter(watched, event);
}
