/*
 * Connects the title bar's signals to actions on the main window and runs the help menu and about
 * box. "Maximised" means here that the window's geometry equals the primary screen's available
 * area, and the title bar asks this class for that state. The connection state comes from a probe
 * set from outside, which the title bar reaches through this class too. The menu and the box are
 * made at first use and then kept, with the window as parent.
 */
#include "reader/shell/WindowChrome.h"

#include "reader/shell/AboutMenu.h"
#include "reader/shell/AboutViewer.h"
#include "reader/shell/ShellDialogs.h"
#include "reader/shell/TitleBar.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace
{

// The widget takes ownership of the effect; the zero offset spreads the shadow evenly on all
// sides.
void addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(10);
    widget->setGraphicsEffect(shadow);
}

} // namespace

WindowChrome::WindowChrome(QMainWindow &window) : QObject(&window), m_window(window)
{
    m_titleBar = new CTitleBar(&window);
    m_titleBar->setOnlineProbe([this] { return isOnline(); });
    m_titleBar->setFillsDesktopProbe([this] { return fillsScreen(); });
    connect(m_titleBar, &CTitleBar::signal_min, this, &WindowChrome::minimise);
    connect(m_titleBar, &CTitleBar::signal_maxrestore, this, &WindowChrome::toggleMaximised);
    connect(m_titleBar, &CTitleBar::signal_close, this, &WindowChrome::askClose);
    connect(m_titleBar, &CTitleBar::signal_help, this, &WindowChrome::toggleHelpMenu);
    // A press anywhere on the window closes the help menu.
    window.installEventFilter(this);
}

void WindowChrome::setOnlineProbe(std::function<bool()> probe)
{
    m_onlineProbe = std::move(probe);
}

// Counts as offline until a probe is set, and so does the title bar, whose own default of online
// is replaced in the constructor.
bool WindowChrome::isOnline() const
{
    return m_onlineProbe && m_onlineProbe();
}

QRect WindowChrome::availableScreenGeometry()
{
    // Without a screen the normal window size at the origin stands in, so callers get a usable
    // rectangle.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, kWindowWidth, kWindowHeight);
}

bool WindowChrome::fillsScreen() const
{
    return m_window.geometry() == availableScreenGeometry();
}

void WindowChrome::minimise()
{
    m_window.setWindowState(Qt::WindowMinimized);
}

void WindowChrome::toggleMaximised()
{
    const QRect screen = availableScreenGeometry();
    // Read before the geometry changes, because the signal at the end reports the opposite of this
    // old state.
    const bool filled = fillsScreen();
    if (filled)
    {
        QScreen *primary = QGuiApplication::primaryScreen();
        const QSize size = primary ? primary->size() : screen.size();
        // Centred on the full screen size, not on the available area: 1920 x 1080 gives the
        // position (448, 240).
        m_window.setGeometry((size.width() - kWindowWidth) / 2, (size.height() - kWindowHeight) / 2, kWindowWidth,
                             kWindowHeight);
    }
    else
    {
        m_window.setGeometry(screen);
    }
    // Has to follow setGeometry(), since the image is chosen from the current geometry.
    m_titleBar->updateMaximizeButton();
    emit maximisedToggled(!filled);
}

void WindowChrome::askClose()
{
    if (askQuestion(&m_window, QMessageBox::NoIcon, QStringLiteral("退出"), QStringLiteral("是否关闭客户端？"),
                    QStringLiteral("关闭"), QStringLiteral("取消")))
    {
        // Sent before close(), so directly connected receivers know that the user agreed before
        // the window gets its close event.
        emit closeConfirmed();
        m_window.close();
    }
}

void WindowChrome::toggleHelpMenu(QPoint pos)
{
    if (!m_helpMenu)
    {
        m_helpMenu = new CAboutMenu(&m_window);
        m_helpMenu->setFixedSize(155, 131);
        connect(m_helpMenu, &CAboutMenu::signal_helpItem, this, &WindowChrome::helpItemChosen);
        addShadow(m_helpMenu);
        // Hidden explicitly so that the toggle below shows the new menu on the first call.
        m_helpMenu->hide();
    }
    m_helpMenu->move(pos);
    m_helpMenu->setVisible(!m_helpMenu->isVisible());
}

void WindowChrome::hideHelpMenu()
{
    if (m_helpMenu && m_helpMenu->isVisible())
        m_helpMenu->hide();
}

void WindowChrome::helpItemChosen(int item)
{
    if (item == 0)
    {
        if (!m_aboutBox)
        {
            m_aboutBox = new CAboutViewer(&m_window);
            m_aboutBox->setFixedSize(432, 312);
            addShadow(m_aboutBox);
            m_aboutBox->hide();
        }
        // Worked out at each choice because the window may have moved: a 1024 x 600 window at
        // (448, 240) puts the 432 x 312 box at (744, 384).
        m_aboutBox->move(m_window.x() + (m_window.width() - m_aboutBox->width()) / 2,
                         m_window.y() + (m_window.height() - m_aboutBox->height()) / 2);
        // Choosing the entry again while the box is shown hides it.
        m_aboutBox->setVisible(!m_aboutBox->isVisible());
    }
    else if (item == 1 || item == 2)
    {
        if (!isOnline())
            showMessageBox(&m_window, QMessageBox::Information, QStringLiteral("提示"),
                           QStringLiteral("需要联网才可以继续访问~"));
        else if (item == 1)
            emit feedbackWanted();
        else
            emit updateCheckWanted();
    }
    // Runs for every item number, including those that match no branch.
    if (m_helpMenu)
        m_helpMenu->hide();
}

bool WindowChrome::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only watches: the base call returns false, so the press goes on to its target.
    if (event->type() == QEvent::MouseButtonPress && watched != m_helpMenu)
        hideHelpMenu();
    return QObject::eventFilter(watched, event);
}
