#pragma once

// Draws the window at once, then runs work on the next turn of the event loop. Posting the work alone is
// not enough: item views lay out on a zero timer and Qt posts its paint requests with low priority, so
// work posted normally runs before the frame it should follow.

#include <functional>

class QObject;
class QWidget;

// Nothing is drawn while shown's window is hidden; the work is dropped when context goes first.
void paintThenRun(QWidget *shown, QObject *context, std::function<void()> work);
