#pragma once

// A private X server (Xvfb) with a small window manager (openbox) on it, for journeys where placement,
// focus or another application matters: the offscreen platform has no frames and no focus changes.
// One desktop serves one test program; a program's main starts it before QApplication so that the
// program's own windows open on it (DISPLAY and QT_QPA_PLATFORM=xcb are set for the process).

#include <string>
#include <vector>

namespace testsupport
{

class XDesktop
{
public:
    // Starts the server and the window manager and points this process at them. Returns false, with the
    // reason, when Xvfb or openbox is missing or does not come up; the process then keeps its platform.
    static bool StartForThisProcess(int width = 1280, int height = 900);
    // Whether this process runs on a private desktop, and why not when it does not (for GTEST_SKIP).
    static bool Running();
    static const std::string &Reason();
    // ":N", the display the desktop answers on.
    static const std::string &Display();

    // Runs xdotool with the arguments on the desktop; its standard output (trimmed) when it succeeded.
    static bool Xdotool(const std::vector<std::string> &arguments, std::string *output = nullptr);
    // Screen geometry of the window whose title matches exactly: x, y (top-left of the client area),
    // width, height. False when no such window is mapped.
    static bool WindowGeometry(const std::string &title, int *x, int *y, int *width, int *height);
    // Opens a plain window of another application (an X client other than this process) and gives it
    // the focus through the window manager; false when it could not.
    static bool FocusAnotherApplication();
    // Saves the whole screen as PNG (needs ImageMagick's import); false when it could not.
    static bool SaveScreen(const std::string &pngPath);

    // Stops everything started here (also done at process exit).
    static void Stop();
};

} // namespace testsupport
