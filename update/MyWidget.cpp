/*
 * Lets the user drag a window by its surface: a press stores the cursor position, each move shifts
 * the window by the distance since then, a release ends the drag.
 */
#include "update/MyWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CMyWidget::CMyWidget(QWidget *parent) : QWidget(parent) {}

void CMyWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->pos();
    if (event->button() == Qt::LeftButton && position.x() >= 0 && position.y() >= 0 && position.x() < width() - 4)
    {
        m_lastGlobal = event->globalPos();
        m_dragging = true;
    }
    event->ignore();
}

void CMyWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
    {
        // Global positions are used because local ones shift with the window. From (100,100) to
        // (107,103) it moves by (7,3).
        move(pos() + event->globalPos() - m_lastGlobal);
        m_lastGlobal = event->globalPos();
    }
    event->ignore();
}

void CMyWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void CMyWidget::paintBackground(const QString &image)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(image));
}
