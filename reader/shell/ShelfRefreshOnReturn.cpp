#include "reader/shell/ShelfRefreshOnReturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace
{

constexpr qint64 kLeastGapMs = 60 * 1000;

} // namespace

ShelfRefreshOnReturn::ShelfRefreshOnReturn(QWidget &window, std::function<bool()> mayRefresh,
                                           std::function<void()> refresh)
    : QObject(&window), m_window(window), m_mayRefresh(std::move(mayRefresh)), m_refresh(std::move(refresh))
{
    window.installEventFilter(this);
}

bool ShelfRefreshOnReturn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::ActivationChange)
        return false;
    // Only a return counts: the window's first activation comes with the login's own sync.
    if (!m_window.isActiveWindow())
    {
        // A box or a wait window of the program itself takes the activation only for a moment.
        if (!QApplication::activeWindow())
            m_left = true;
        return false;
    }
    if (!m_left)
        return false;
    m_left = false;
    if (m_sinceSync.isValid() && m_sinceSync.elapsed() < kLeastGapMs)
        return false;
    if (!m_mayRefresh())
        return false;
    m_sinceSync.start();
    m_refresh();
    return false;
}
