/*
 * Asks the X server which keys are down and reports them by virtual-key code. A fixed table pairs
 * each code with its key symbols; a query turns the symbols into keycodes and tests their bits in
 * the server's keymap. Without X11, or on a Qt platform other than xcb, the array is only cleared
 * and the answer is false.
 */
#include "BaseLib/HtmlDOM/DisplayKeymap.h"

#include <cstring>

#ifdef BASELIB_WITH_X11
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <vector>

namespace
{
// One virtual-key code and the symbols that count as it; one of them down is enough, as with the
// left and right Shift keys.
struct KeyOfCode
{
    int code;
    std::vector<KeySym> symbols;
};

std::vector<KeyOfCode> KnownKeys()
{
    std::vector<KeyOfCode> keys;
    for (int letter = 0; letter < 26; ++letter)
        keys.push_back({'A' + letter, {static_cast<KeySym>(XK_a + letter)}});
    for (int digit = 0; digit < 10; ++digit)
        keys.push_back({'0' + digit, {static_cast<KeySym>(XK_0 + digit)}});
    // F1 is 0x70, so the 24 steps end with F24 at 0x87.
    for (int function = 0; function < 24; ++function)
        keys.push_back({0x70 + function, {static_cast<KeySym>(XK_F1 + function)}});
    const std::initializer_list<KeyOfCode> others = {
        {0x08, {XK_BackSpace}},           {0x09, {XK_Tab, XK_ISO_Left_Tab}},
        {0x0D, {XK_Return, XK_KP_Enter}}, {0x10, {XK_Shift_L, XK_Shift_R}},
        {0x11, {XK_Control_L, XK_Control_R}}, {0x12, {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}},
        {0x13, {XK_Pause}},               {0x14, {XK_Caps_Lock}},
        {0x1B, {XK_Escape}},              {0x20, {XK_space}},
        {0x21, {XK_Prior}},               {0x22, {XK_Next}},
        {0x23, {XK_End}},                 {0x24, {XK_Home}},
        {0x25, {XK_Left}},                {0x26, {XK_Up}},
        {0x27, {XK_Right}},               {0x28, {XK_Down}},
        {0x2D, {XK_Insert}},              {0x2E, {XK_Delete}},
    };
    keys.insert(keys.end(), others.begin(), others.end());
    return keys;
}

// The program's own connection to the display its windows are on; null when there is none.
Display *OwnDisplay()
{
    // The connection is tried once, on the first call, and its result, null included, is kept for
    // later calls.
    static Display *display = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            display = XOpenDisplay(nullptr);
    }
    return display;
}
} // namespace

bool displaykeymap::QueryKeysDown(unsigned char down[256])
{
    std::memset(down, 0, 256);
    Display *display = OwnDisplay();
    if (display == nullptr)
        return false;
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    static const std::vector<KeyOfCode> keys = KnownKeys();
    for (const KeyOfCode &key : keys)
        for (const KeySym symbol : key.symbols)
        {
            // A symbol without a key on this keyboard gives keycode 0 and is passed over. The
            // keymap has one bit for each keycode: 38 is bit 6 of byte 4.
            const KeyCode keycode = XKeysymToKeycode(display, symbol);
            if (keycode != 0 && (keymap[keycode / 8] & (1 << (keycode % 8))) != 0)
                down[key.code] = 0x80;
        }
    return true;
}
#else
bool displaykeymap::QueryKeysDown(unsigned char down[256])
{
    std::memset(down, 0, 256);
    return false;
}
#endif
