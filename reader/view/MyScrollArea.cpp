/*
 * Watches the scroll area's events and reports them as signals, mostly after the base class has
 * handled them.
 */
#include "reader/view/MyScrollArea.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

MyScrollArea::MyScrollArea(QWidget *parent) : QScrollArea(parent)
{
}

MyScrollArea::~MyScrollArea()
{
    // Taking the widget out keeps the base destructor from deleting it at once.
    if (QWidget *inner = takeWidget())
        inner->deleteLater();
}

void MyScrollArea::resizeEvent(QResizeEvent *event)
{
    verticalScrollBar()->setFixedHeight(event->size().height());
    emit signal_resize(event->size());
    QScrollArea::resizeEvent(event);
}

void MyScrollArea::wheelEvent(QWheelEvent *event)
{
    m_wheelUp = event->angleDelta().y() > 0;
    const QScrollBar *bar = verticalScrollBar();
    // Measured before scrolling, so the turn that reaches the end isn't reported, but the next one
    // is.
    const bool atEnd = event->angleDelta().y() != 0 && (m_wheelUp ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum());
    QScrollArea::wheelEvent(event);
    if (atEnd)
        emit signal_wheelAtEnd(m_wheelUp);
}

bool MyScrollArea::event(QEvent *event)
{
    const bool handled = QScrollArea::event(event);
    // The base class has just deleted this object, so no member may be used.
    if (event->type() == QEvent::DeferredDelete)
        return handled;
    if (event->type() == QEvent::UpdateRequest)
    {
        emit signal_widgetSize();
        m_syncActive = true;
    }
    if (m_syncActive)
        emit signal_beSyncProgress();
    return handled;
}
