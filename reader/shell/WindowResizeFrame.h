#pragma once

// The edges of a window without a system frame: the pointer near an edge or corner shows the resize
// cursor, and dragging there resizes the window, through the window system where it offers that and by
// following the pointer otherwise. The window never gets smaller than its minimum size. A window that
// fills the screen has no such edges.

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;
class QWindow;

class WindowResizeFrame : public QObject
{
    Q_OBJECT

public:
    // How far into the window from its edge the pointer grips the edge, in pixels.
    static constexpr int kBorder = 5;

    explicit WindowResizeFrame(QWidget &window);
    ~WindowResizeFrame() override;

    // The edges a point of a window of the given size grips (none inside the border).
    static Qt::Edges edgesAt(QPoint point, QSize size, int border = kBorder);
    // The window's geometry after the gripped edges were dragged by the distance, no smaller than minimum.
    static QRect resizedGeometry(const QRect &start, Qt::Edges edges, QPoint distance, QSize minimum);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    bool handleMouse(QEvent *event);
    void showEdgeCursor(Qt::Edges edges);
    bool fillsScreen() const;

    QWidget &m_window;
    QWindow *m_handle = nullptr;
    Qt::Edges m_dragged;
    QPoint m_pressPoint;
    QRect m_startGeometry;
    // The edges whose cursor is shown over the window's own.
    Qt::Edges m_cursorEdges;
};
