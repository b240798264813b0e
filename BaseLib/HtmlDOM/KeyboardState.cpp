/*
 * Follows the application's key events in a table indexed by virtual-key code and answers which
 * keys are down. Events reach Track through the event filter, and Track finds the table index with
 * VirtualKeyOf. The filter is installed by the first successful Instance call, so keys pressed
 * before that are unknown. GetKeyboardState corrects the table from the display server and copies
 * it out; GetEventKeyboardState then lays one event's own keys over that copy, leaving the table
 * alone.
 */
#include "BaseLib/HtmlDOM/KeyboardState.h"

#include "BaseLib/HtmlDOM/DisplayKeymap.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <cstring>
#include <utility>

namespace
{
constexpr int kShiftKey = 0x10;
constexpr int kControlKey = 0x11;
constexpr int kAltKey = 0x12;
} // namespace

CKeyboardState *CKeyboardState::Instance()
{
    static CKeyboardState *tracker = nullptr;
    // A call before the application exists leaves the pointer null, so a later call tries again.
    // The application becomes the parent and deletes the tracker.
    if (tracker == nullptr && QCoreApplication::instance() != nullptr)
    {
        tracker = new CKeyboardState;
        tracker->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(tracker);
        if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(application, &QGuiApplication::focusWindowChanged, tracker, &CKeyboardState::Clear);
    }
    return tracker;
}

void CKeyboardState::GetKeyboardState(unsigned char state[256])
{
    // The server's answer can only clear bits, in the table itself and not just in the copy: a key
    // held at the server but never seen by the filter stays up here. When the query fails, the
    // table is used as it stands.
    unsigned char server[256];
    if (displaykeymap::QueryKeysDown(server))
        for (std::size_t code = 0; code < m_state.size(); ++code)
            if ((server[code] & 0x80) == 0)
                m_state[code] &= 0x7F;
    std::memcpy(state, m_state.data(), m_state.size());
}

void CKeyboardState::GetEventKeyboardState(CHtmlEventObj &event, unsigned char state[256])
{
    GetKeyboardState(state);
    int code = 0;
    // The range test keeps the index inside the 256 bytes and skips code 0, which stands for no
    // key.
    if (event.GetKeyCode(code) == 0 && code > 0 && code < 256)
        state[code] |= 0x80;
    const std::pair<int, int (CHtmlEventObj::*)(int &)> modifiers[] = {
        {kShiftKey, &CHtmlEventObj::GetShiftKey},
        {kControlKey, &CHtmlEventObj::GetCtrlKey},
        {kAltKey, &CHtmlEventObj::GetAltKey},
    };
    for (const auto &[key, read] : modifiers)
    {
        int flag = 0;
        // The event's own key is left out, or its flag could undo the bit set above: for code 0x10
        // with a Shift flag of 0, state[0x10] stays down.
        if ((event.*read)(flag) == 0 && key != code)
            state[key] = flag != 0 ? 0x80 : 0;
    }
}

int CKeyboardState::VirtualKeyOf(int key)
{
    // Qt's letter and digit values equal the virtual-key codes, so they pass unchanged (Key_A is
    // 0x41). Function keys are shifted as a block: F5 gives 0x70 + 4 = 0x74.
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
    // A held key can repeat as release and press pairs; following them would show it as up in
    // between.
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
    // An application filter can see one key press several times, once for each object it is
    // delivered to; setting or clearing a bit twice does no harm. On deactivation the table is
    // emptied, as later releases go to another program.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        Track(static_cast<QKeyEvent *>(event));
    else if (event->type() == QEvent::ApplicationDeactivate)
        Clear();
    return QObject::eventFilter(watched, event);
}
