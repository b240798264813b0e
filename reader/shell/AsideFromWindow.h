#pragma once

// Work on outside content (drawing a page of a PDF file the user brought, reading its information) must
// not hold the window however long it takes: on the window thread it runs on a thread of its own while
// the window goes on painting and answering its timers, and the user's input waits meanwhile, as under
// a modal dialog. Elsewhere it runs at once.

#include <functional>

void runAsideFromWindow(const std::function<void()> &work);
