#pragma once

// While a server call of the window thread waits for its reply, the windows keep painting and their
// timers run; what the user does to them meanwhile (clicks, keys, closing) is dropped, so that nothing
// starts on top of the call and nothing fires long after it was meant. A save whose reply was lost may
// have been stored all the same: its message says so and sends the user to 刷新.

#include <QString>

#include <functional>

// For the calling (window) thread; calling it again changes nothing.
void KeepWindowsAliveDuringServerCalls();
// Called (on the window thread) whenever a click or a key of the user was dropped while a call waited, so
// that the window can say why nothing happened; an empty function says nothing. Returns the one before.
std::function<void()> SetDroppedInputNotice(std::function<void()> notice);

// The start of every message of a save whose outcome is not known.
QString UnknownSaveOutcome();
// The reason of a failed save as the user is told it: a lost reply becomes a save of unknown outcome.
QString SaveFailureText(const QString &reason);
// The message of a failed save in sight: "保存失败：" before it, unless its outcome is not known.
QString SaveFailureHeadline(const QString &message);
