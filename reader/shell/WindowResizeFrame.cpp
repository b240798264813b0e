/*
 * Two event filters work in turn: the one on the widget waits for Show or WinIdChange and attaches
 * the second to the platform window, whose mouse events drive the rest. A move without buttons
 * sets the cursor for the edges under the pointer; a left press on an edge starts a resize, run by
 * the window system or kept here in m_dragged, m_pressPoint and m_startGeometry. While m_dragged
 * is set, moves, presses and releases are consumed here. The override cursor holds for the whole
 * application, so m_cursorEdges records whether one is set.
 */
#include "reader/shell/WindowResizeFrame.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace
{

Qt::CursorShape cursorOfEdges(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical)
    {
        // Top left and bottom right share the falling diagonal; left with bottom, for instance,
        // gives SizeBDiagCursor.
        const bool falling = (edges.testFlag(Qt::LeftEdge) && edges.testFlag(Qt::TopEdge)) ||
                             (edges.testFlag(Qt::RightEdge) && edges.testFlag(Qt::BottomEdge));
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

WindowResizeFrame::WindowResizeFrame(QWidget &window) : QObject(&window), m_window(window)
{
    // The platform window comes with the first showing; mouse events reach it before any child widget.
    m_window.installEventFilter(this);
    // Covers a window that already has its platform window; otherwise both handles are null and
    // nothing happens.
    attach();
}

WindowResizeFrame::~WindowResizeFrame()
{
    // An override cursor outlives this object unless it is taken back here.
    showEdgeCursor({});
}

void WindowResizeFrame::attach()
{
    QWindow *handle = m_window.windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

Qt::Edges WindowResizeFrame::edgesAt(QPoint point, QSize size, int border)
{
    Qt::Edges edges;
    if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height())
        return edges;
    // With a width of 800 and a border of 5, x from 0 to 4 grips the left edge and 795 to 799 the
    // right.
    if (point.x() < border)
        edges |= Qt::LeftEdge;
    else if (point.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (point.y() < border)
        edges |= Qt::TopEdge;
    else if (point.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect WindowResizeFrame::resizedGeometry(const QRect &start, Qt::Edges edges, QPoint distance, QSize minimum)
{
    QRect geometry = start;
    // QRect::right() is left + width - 1, hence the ones below. From left 100 and right 499 with a
    // minimum width of 300, the left edge stops at 499 + 1 - 300 = 200 and the right edge at 100 +
    // 300 - 1 = 399.
    if (edges & Qt::LeftEdge)
        geometry.setLeft(std::min(start.left() + distance.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        geometry.setRight(std::max(start.right() + distance.x(), start.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        geometry.setTop(std::min(start.top() + distance.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        geometry.setBottom(std::max(start.bottom() + distance.y(), start.top() + minimum.height() - 1));
    return geometry;
}

bool WindowResizeFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window)
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            attach();
        return false;
    }
    if (watched == m_handle)
        return handleMouse(event);
    return false;
}

bool WindowResizeFrame::handleMouse(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Leave)
    {
        // During a drag the pointer may leave the window, and the cursor stays until the release.
        if (!m_dragged)
            showEdgeCursor({});
        return false;
    }
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (m_dragged)
    {
        // Measured from the press in global coordinates, because the window's own origin moves
        // when the left or top edge is dragged.
        if (type == QEvent::MouseMove)
            m_window.setGeometry(resizedGeometry(m_startGeometry, m_dragged, mouse->globalPos() - m_pressPoint,
                                                 m_window.minimumSize()));
        else if (type == QEvent::MouseButtonRelease)
        {
            m_dragged = {};
            showEdgeCursor(edgesAt(mouse->pos(), m_window.size()));
        }
        return true;
    }
    // A window that fills the screen keeps its edges for what lies there (scroll bars, say).
    if (m_window.isMaximized() || m_window.isFullScreen() || fillsScreen())
        return false;
    const Qt::Edges edges = edgesAt(mouse->pos(), m_window.size());
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton)
    {
        showEdgeCursor(edges);
        return false;
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges)
        return false;
    // False means the platform offers no resize of its own.
    if (m_handle && m_handle->startSystemResize(edges))
        return true;
    // Without the window system's help the window follows the pointer itself.
    m_dragged = edges;
    m_pressPoint = mouse->globalPos();
    m_startGeometry = m_window.geometry();
    return true;
}

bool WindowResizeFrame::fillsScreen() const
{
    const QScreen *screen = m_handle ? m_handle->screen() : nullptr;
    return screen && m_window.geometry() == screen->availableGeometry();
}

void WindowResizeFrame::showEdgeCursor(Qt::Edges edges)
{
    if (edges == m_cursorEdges)
        return;
    // Override cursors form a stack, so the old one goes before a new one is pushed.
    if (m_cursorEdges)
        QGuiApplication::restoreOverrideCursor();
    m_cursorEdges = edges;
    if (edges)
        QGuiApplication::setOverrideCursor(QCursor(cursorOfEdges(edges)));
}
