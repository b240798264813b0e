/*
 * Adds a text for the empty state and a wheel signal to the normal list, whose own painting and
 * scrolling still run.
 */
#include "reader/view/MyListWidget.h"

#include "reader/common/UiText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

void paintEmptyListText(QAbstractScrollArea &list, const QString &text)
{
    QPainter painter(list.viewport());
    QFont font(uiFontFamily());
    font.setPixelSize(20);
    font.setWeight(63);
    painter.setFont(font);
    painter.setPen(QColor(0xB1, 0xB1, 0xB1));
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Centres by the measured width: a text 200 wide in a list 400 wide starts at 100. The y value
    // is the text's baseline.
    painter.drawText((list.width() - textWidth) / 2, list.height() / 4, text);
}

CMyListWidget::CMyListWidget(QWidget *parent) : QListWidget(parent)
{
}

void CMyListWidget::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (count() > 0 || m_emptyText.isEmpty())
        return;
    paintEmptyListText(*this, m_emptyText);
}

void CMyListWidget::wheelEvent(QWheelEvent *event)
{
    emit signal_wheelPage(event->angleDelta().y() <= 0);
    QListWidget::wheelEvent(event);
}
