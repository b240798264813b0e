/*
 * Repaints the whole window synchronously, then leaves the work to a zero timer.
 */
#include "reader/shell/PaintThenRun.h"

#include <QTimer>
#include <QWidget>

void paintThenRun(QWidget *shown, QObject *context, std::function<void()> work)
{
    if (shown && shown->isVisible())
        shown->window()->repaint();
    QTimer::singleShot(0, context, std::move(work));
}
