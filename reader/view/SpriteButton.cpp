/*
 * Makes tool buttons whose icon is one half of a two-frame picture and follows the mouse. The
 * picture's path is stored on the button as a property, which setState() reads to cut out the
 * frame. create() only installs the owner as event filter, so the owner's eventFilter() has to
 * pass events on to filter().
 */
#include "reader/view/SpriteButton.h"

#include "reader/common/ReaderResources.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

namespace
{

const char kImageProperty[] = "spriteImage";

} // namespace

namespace SpriteButton
{

QToolButton *create(QWidget *parent, const QString &image, QObject *owner)
{
    initReaderResources();
    auto *button = new QToolButton(parent);
    button->setFixedSize(32, 24);
    button->setContentsMargins(0, 0, 0, 0);
    button->setMouseTracking(true);
    button->setAutoRaise(true);
    button->setStyleSheet("QToolButton{background-color:transparent;color:#96dd99}"
                          "QToolButton::menu-indicator{image:None;}");
    button->installEventFilter(owner);
    setImage(button, image, Normal);
    return button;
}

void setImage(QToolButton *button, const QString &image, int state)
{
    button->setProperty(kImageProperty, image);
    // With Unchanged the new path is stored, but the old icon stays until the next state change.
    setState(button, state);
}

void setState(QToolButton *button, int state)
{
    if (state == Unchanged)
        return;
    QPixmap sprite(button->property(kImageProperty).toString());
    const int frameWidth = sprite.width() / 2;
    // States 0 and 1 share the left frame, 2 and 3 the right one. In a picture 64 wide, state 2
    // copies from x = 32.
    const int frame = state / 2;
    button->setIcon(QIcon(sprite.copy(frame * frameWidth, 0, frameWidth, sprite.height())));
    button->setIconSize(QSize(frameWidth, sprite.height()));
}

void filter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    // The property marks buttons made here, so an owner can pass in events of other objects too.
    if (!button || !button->property(kImageProperty).isValid())
        return;
    switch (event->type())
    {
    case QEvent::Enter:
        setState(button, Hover);
        break;
    case QEvent::Leave:
        setState(button, Normal);
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            setState(button, Pressed);
        break;
    default:
        break;
    }
}

} // namespace SpriteButton
