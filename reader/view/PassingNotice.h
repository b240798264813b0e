#pragma once

// A short notice that shows over a window for a moment and goes by itself: for news that needs no
// answer, such as a finished move, where a message box would ask for a click every time.

#include <QString>

class QLabel;
class QWidget;

constexpr int kPassingNoticeMs = 2000;

// Shows the notice near the top of window's centre; it deletes itself after the given time. Returns
// the notice (null without a window).
QLabel *showPassingNotice(QWidget *window, const QString &text, int milliseconds = kPassingNoticeMs);
