/*
 * Shows a page in a frameless window and lets TrackPopup wait in a nested event loop until the
 * popup is done with. Create comes first, as it finds the window that gets the focus back. Key and
 * mouse presses pass through eventFilter and FilterMessage, focus changes through
 * OnFocusWindowChanged; both queue the end of a running loop with ExitLoopLater, while hiding or
 * destroying the popup ends it at once with 2. m_loop is set only while the loop exists, and
 * m_ending marks an end already queued.
 */
#include "BaseLib/HtmlDOM/PopupHtmlWnd.h"

#include "BaseLib/HtmlDOM/HtmlBase.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventObj.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QTimer>

CPopupHtmlWnd::CPopupHtmlWnd(QWidget *parent)
    : CHtmlWnd(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("网页对话框"));
    setStyleSheet(QStringLiteral("CPopupHtmlWnd { border: 1px solid #808080; }"));
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &CPopupHtmlWnd::OnFocusWindowChanged);
}

CPopupHtmlWnd::~CPopupHtmlWnd()
{
    ExitLoop(2);
    qApp->removeEventFilter(this);
}

int CPopupHtmlWnd::Create(CHtmlBase *owner, const QRect &rectangle)
{
    if (CHtmlWnd::Create(rectangle) != 0)
        return -1;
    hide();
    m_owner = owner;
    QWidget *ownerWindow = owner != nullptr ? owner->GetPageWindow() : nullptr;
    if (ownerWindow == nullptr && parentWidget() != nullptr)
        ownerWindow = parentWidget()->window();
    // The popup itself is refused: it can be neither its own transient parent nor the window that
    // gets the focus back.
    m_ownerWindow = ownerWindow != this ? ownerWindow : nullptr;
    SetDocumentCompleteCallback(&CPopupHtmlWnd::DocumentReady, this, 1);
    return 0;
}

void CPopupHtmlWnd::DocumentReady(CHtmlWnd *window, const std::string &, void *data)
{
    (void)window;
    static_cast<CPopupHtmlWnd *>(data)->OnDocumentReady();
}

int CPopupHtmlWnd::TrackPopup(bool show)
{
    if (!show)
        return 2;
    if (m_loop)
        return -1;
    QPointer<CPopupHtmlWnd> self(this);
    // Taken before show, which may move the focus to the popup itself.
    WatchFocusFrom(QGuiApplication::focusWindow());
    QWidget::show();
    OnPopupStart();
    if (!self)
        return 2;
    int result = 2;
    {
        QEventLoop loop;
        // The guarded pointer clears itself when loop leaves this block, so the hide below finds
        // no loop to end and result stands.
        m_loop = &loop;
        m_ending = false;
        m_loopEnded = false;
        qApp->installEventFilter(this);
        result = loop.exec();
        if (!self)
            return result;
        qApp->removeEventFilter(this);
    }
    // Quitting ended every loop of the program, the outer ones too: nothing here is to change.
    if (!m_loopEnded)
        return -1;
    hide();
    if (m_ownerWindow)
    {
        m_ownerWindow->activateWindow();
        m_ownerWindow->setFocus();
    }
    else if (QWidget *parent = parentWidget())
        parent->setFocus();
    return result;
}

void CPopupHtmlWnd::ExitLoop(int result)
{
    if (!m_loop)
        return;
    m_loopEnded = true;
    m_loop->exit(result);
}

// The event that ends the loop still reaches its receiver; the loop ends when it comes back.
void CPopupHtmlWnd::ExitLoopLater(int result)
{
    m_ending = true;
    QPointer<QEventLoop> loop = m_loop;
    QTimer::singleShot(0, this, [this, loop, result] {
        // Checked again when the timer fires: if this loop is gone or a newer TrackPopup has
        // started another, the late result is dropped.
        if (loop && loop == m_loop)
            ExitLoop(result);
    });
}

void CPopupHtmlWnd::SetTransientParent()
{
    QWindow *own = windowHandle();
    QWindow *owner = m_ownerWindow ? m_ownerWindow->windowHandle() : nullptr;
    if (own != nullptr && owner != nullptr && own->transientParent() != owner)
        own->setTransientParent(owner);
}

void CPopupHtmlWnd::HideOnEvent(CHtmlEventObj *event, void *popup)
{
    CHtmlElement source;
    if (popup == nullptr || (event != nullptr && event->GetSrcElement(source) == 0))
        return;
    static_cast<CPopupHtmlWnd *>(popup)->hide();
}

void CPopupHtmlWnd::WatchFocusFrom(QWindow *window)
{
    m_focusOwner = window;
}

void CPopupHtmlWnd::OnFocusWindowChanged(QWindow *focused)
{
    if (!isVisible() || m_ending || focused == windowHandle())
        return;
    QWidget *owner = m_ownerWindow ? m_ownerWindow.data()
                                   : (parentWidget() != nullptr ? parentWidget()->window() : nullptr);
    // A null window means the focus left the program; testing for it first keeps it from matching
    // an owner without a native window or a vanished m_focusOwner.
    if (focused != nullptr &&
        ((owner != nullptr && focused == owner->windowHandle()) || focused == m_focusOwner.data()))
        return;
    // Another window, or another program, took the focus: the popup closes as on a click outside it.
    if (!m_loop)
    {
        hide();
        return;
    }
    ExitLoopLater(2);
}

void CPopupHtmlWnd::EndPopupLoop(int result)
{
    ExitLoop(result);
}

void CPopupHtmlWnd::showEvent(QShowEvent *event)
{
    SetTransientParent();
    CHtmlWnd::showEvent(event);
}

void CPopupHtmlWnd::hideEvent(QHideEvent *event)
{
    CHtmlWnd::hideEvent(event);
    EndPopupLoop(2);
}

bool CPopupHtmlWnd::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
                       type == QEvent::NonClientAreaMouseButtonPress;
    // One press can pass here for several receivers; after the first has queued its result,
    // m_ending shuts out the rest.
    if (input && m_loop && !m_ending)
    {
        bool end = false;
        const int result = FilterMessage(watched, event, end);
        if (end)
            ExitLoopLater(result);
    }
    return CHtmlWnd::eventFilter(watched, event);
}

// Every end decided here gives 0, which the caller of TrackPopup can tell from the 2 of a hidden
// popup or a lost focus.
int CPopupHtmlWnd::FilterMessage(QObject *, QEvent *event, bool &end)
{
    switch (event->type())
    {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            end = true;
        break;
    case QEvent::NonClientAreaMouseButtonPress:
        end = true;
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            end = true;
        else if (mouse->button() == Qt::LeftButton)
        {
            const QPoint point = mouse->globalPos();
            // Both areas are in screen coordinates, as the point is. With a frame at (100, 100)
            // sized 200 by 150, a left click at (299, 120) is inside and one at (300, 120) ends
            // the loop unless m_region holds it.
            if (!frameGeometry().contains(point) && !m_region.contains(point))
                end = true;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
