#include "reader/view/MyListWidget.h"

#include "reader/common/UiText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

CMyListWidget::CMyListWidget(QWidget *parent) : QListWidget(parent)
{
}

void CMyListWidget::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (count() > 0 || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    QFont font(uiFontFamily());
    font.setPixelSize(20);
    font.setWeight(63);
    painter.setFont(font);
    painter.setPen(QColor(0xB1, 0xB1, 0xB1));
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_emptyText);
    painter.drawText((width() - textWidth) / 2, height() / 4, m_emptyText);
}

void CMyListWidget::wheelEvent(QWheelEvent *event)
{
    emit signal_wheelPage(event->angleDelta().y() <= 0);
    QListWidget::wheelEvent(event);
}
