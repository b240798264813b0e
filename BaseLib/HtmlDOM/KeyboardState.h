#pragma once

// Which keys are down, by virtual-key code, as the hot keys read it: a filter on the application's key
// events keeps a 256-byte state (high bit set = down).

#include <QObject>

#include <array>

class QKeyEvent;

class CKeyboardState : public QObject
{
public:
    // The application's tracker, installed on first use; null before the application exists.
    static CKeyboardState *Instance();
    void GetKeyboardState(unsigned char state[256]) const;
    // Virtual-key code of a Qt key (0 for keys without one).
    static int VirtualKeyOf(int qtKey);
    void Track(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<unsigned char, 256> m_state{};
};
