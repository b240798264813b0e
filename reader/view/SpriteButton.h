#pragma once

// The title-bar buttons of the frameless windows: 32 x 24 tool buttons whose picture holds two frames
// side by side, frame 0 the normal look and frame 1 the hover and pressed look. The owning widget
// passes the buttons' events to SpriteButton::filter, which picks the frame.

#include <QString>

class QEvent;
class QObject;
class QToolButton;
class QWidget;

namespace SpriteButton
{

enum State
{
    Unchanged = 0,
    Normal = 1,
    Hover = 2,
    Pressed = 3,
};

// A sprite button showing the normal frame of the picture; owner receives its events first.
QToolButton *create(QWidget *parent, const QString &image, QObject *owner);
// Changes the picture (maximise/restore) and shows the given state's frame.
void setImage(QToolButton *button, const QString &image, int state = Normal);
// Shows the frame of the state (state / 2) with the icon size W/2 x H; state 0 changes nothing.
void setState(QToolButton *button, int state);
// For the owner's eventFilter: enter, leave and left-button press change the frame. Never consumes the
// event.
void filter(QObject *watched, QEvent *event);

} // namespace SpriteButton
