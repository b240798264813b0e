#include "BaseLib/HtmlDOM/KeyboardState.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cstring>

CKeyboardState *CKeyboardState::Instance()
{
    static CKeyboardState *tracker = nullptr;
    if (tracker == nullptr && QCoreApplication::instance() != nullptr)
    {
        tracker = new CKeyboardState;
        tracker->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(tracker);
    }
    return tracker;
}

void CKeyboardState::GetKeyboardState(unsigned char state[256]) const
{
    std::memcpy(state, m_state.data(), m_state.size());
}

int CKeyboardState::VirtualKeyOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key)
    {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

void CKeyboardState::Track(const QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    const int code = VirtualKeyOf(event->key());
    if (code == 0)
        return;
    if (event->type() == QEvent::KeyPress)
        m_state[code] |= 0x80;
    else
        m_state[code] &= 0x7F;
}

bool CKeyboardState::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        Track(static_cast<QKeyEvent *>(event));
    else if (event->type() == QEvent::ApplicationDeactivate)
        m_state.fill(0);
    return QObject::eventFilter(watched, event);
}
