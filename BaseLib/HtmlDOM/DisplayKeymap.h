#pragma once

// The keys the display server holds down at this moment, by virtual-key code. A key event the program
// never received (a window that closed on a key's press gets no release) leaves the program's own record
// of the keys behind; the server's keymap does not.

namespace displaykeymap
{
// True with `down` filled (high bit set = down) for the keys the hot keys know; false when no display
// server can be asked (offscreen, or built without X11).
bool QueryKeysDown(unsigned char down[256]);
} // namespace displaykeymap
