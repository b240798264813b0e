#include "reader/shell/PopupClickThrough.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QWidget>

PopupClickThrough::PopupClickThrough(QWidget *popup, QWidget *owner) : QObject(owner), m_popup(popup), m_owner(owner)
{
    // Filters run newest first: this one sees the click before the completer's own filter eats it.
    if (popup)
        popup->installEventFilter(this);
    // A click on the list's empty rows or its frame passes through as well.
    if (auto *view = qobject_cast<QAbstractItemView *>(popup))
    {
        m_viewport = view->viewport();
        m_viewport->installEventFilter(this);
    }
}

bool PopupClickThrough::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !m_owner || !m_popup)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    // What reaches the list itself lies outside it or on its frame; only an entry of its rows keeps the click.
    const bool onEntry =
        watched == m_viewport && static_cast<QAbstractItemView *>(m_popup.data())->indexAt(press->pos()).isValid();
    if ((watched != m_popup && watched != m_viewport) || onEntry)
        return false;
    const QPoint global = press->globalPos();
    m_popup->hide();
    QWidget *window = m_owner->window();
    QWidget *target = window->childAt(window->mapFromGlobal(global));
    while (target && target != window && !(target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus)))
        target = target->parentWidget();
    if (!target || target == window)
        return true;
    target->setFocus(Qt::MouseFocusReason);
    // Closing the list hands the focus back to the field it belongs to once more, after this event.
    QPointer<QWidget> clicked(target);
    QMetaObject::invokeMethod(
        this,
        [clicked] {
            if (clicked)
                clicked->setFocus(Qt::MouseFocusReason);
        },
        Qt::QueuedConnection);
    return true;
}
