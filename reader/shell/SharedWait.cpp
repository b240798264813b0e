/*
 * Keeps one wait box over the window: show places and fills it, drop deletes it, and the next show
 * makes another. The pointer to the box turns null by itself if something else deletes it.
 */
#include "reader/shell/SharedWait.h"

#include "reader/view/DownWait.h"

SharedWait::SharedWait(QWidget &window) : QObject(&window), m_window(window)
{
    m_box = new CDownWait(&window);
    m_box->setWindowOpacity(0.8);
    m_box->hide();
}

SharedWait::~SharedWait()
{
    if (m_box)
        m_box->deleteLater();
}

void SharedWait::show(bool modal, const QString &text)
{
    if (!m_box)
    {
        m_box = new CDownWait(&m_window);
        if (modal)
            m_box->setWindowOpacity(0.8);
    }
    if (m_box->isVisible() && m_box->text() == text)
        return;
    m_box->move(position());
    m_box->setDialogMode(modal);
    m_box->setText(text);
    m_box->show();
    // Paints at once, so the text is seen even if the caller then blocks the event loop.
    m_box->repaint();
}

void SharedWait::drop()
{
    if (!m_box)
        return;
    m_box->hide();
    m_box->deleteLater();
    m_box = nullptr;
}

bool SharedWait::holdsText(const QString &text) const
{
    return m_box && m_box->text() == text;
}

QPoint SharedWait::position() const
{
    const int width = m_box ? m_box->width() : 0;
    const int height = m_box ? m_box->height() : 0;
    // A window at x 100, 1000 wide, with a box 200 wide gives 100 + 400 = 500.
    const int left = m_window.x() + (m_window.width() - width) / 2;
    const bool centred = m_centred && m_centred();
    const int top = centred ? m_window.y() + (m_window.height() - height) / 2 : (m_window.height() - height) / 3;
    return QPoint(left, top);
}
