#pragma once

// Which keys are down, by virtual-key code, as the hot keys read it: a filter on the application's key
// events keeps a 256-byte state (high bit set = down). A window that closes on a key's press (a question
// answered with Return) never hears its release: the state starts afresh whenever another window takes
// the focus, and a key the display server reports released counts as released.

#include <QObject>

#include <array>

class CHtmlEventObj;
class QKeyEvent;

class CKeyboardState : public QObject
{
public:
    // The application's tracker, installed on first use; null before the application exists.
    static CKeyboardState *Instance();
    // The keys held now: those the tracker saw pressed and the display server (where one can be asked)
    // still holds.
    void GetKeyboardState(unsigned char state[256]);
    // The keys held while the page handles the key event: the event's own key and its Shift, Ctrl and Alt
    // as the event tells them (a key sent with its release at once is up at the server by now), the other
    // keys as GetKeyboardState has them.
    void GetEventKeyboardState(CHtmlEventObj &event, unsigned char state[256]);
    // Virtual-key code of a Qt key (0 for keys without one).
    static int VirtualKeyOf(int qtKey);
    void Track(const QKeyEvent *event);
    void Clear() { m_state.fill(0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<unsigned char, 256> m_state{};
};
