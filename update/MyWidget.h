#pragma once

#include <QPoint>
#include <QWidget>

// The frameless window base of both update windows: dragged by a left-button press anywhere but the
// last few pixels on the right.
class CMyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CMyWidget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Draws the picture stretched over the window.
    void paintBackground(const QString &image);

private:
    QPoint m_lastGlobal;
    bool m_dragging = false;
};
