#pragma once

// Another machine of the same user may have changed the shelf or its categories while this window was
// in the background: when the user comes back to the window's shelf, the shelf is synced with the
// service again (at most once a minute), so that changes show without a new login.

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QWidget;

class ShelfRefreshOnReturn : public QObject
{
    Q_OBJECT

public:
    // mayRefresh: the window shows the shelf of a logged-in user online, with nothing under way that a
    // sync would disturb. refresh: asks the service for the shelf.
    ShelfRefreshOnReturn(QWidget &window, std::function<bool()> mayRefresh, std::function<void()> refresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    std::function<bool()> m_mayRefresh;
    std::function<void()> m_refresh;
    QElapsedTimer m_sinceSync;
    // The program lost the activation since the window last had it.
    bool m_left = false;
};
