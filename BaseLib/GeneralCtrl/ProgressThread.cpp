/*
 * Shows two small top-level windows over elements of a page and keeps them in place. SetDocument
 * holds the page and watches its host window through an event filter; Show puts the windows over
 * their elements, and the filter moves them again whenever the host moves or is resized. Each
 * window asks its owner for the document when it needs its element's rectangle. Only the display
 * text is guarded by a lock; the painting code works on a copy of it.
 */
#include "BaseLib/GeneralCtrl/ProgressThread.h"

#include "BaseLib/HtmlDOM/HtmlDocument.h"
#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include <QEvent>
#include <QPainter>

namespace
{
void ReleaseDocument(CHtmlDocument *document)
{
    if (document != nullptr)
        document->Release();
}
} // namespace

// The window has no Qt parent, so its lifetime is that of the owner's unique_ptr. The flags and
// the attribute keep it from taking the focus from the page.
CProgressWnd::CProgressWnd(CProgressThread *owner, std::string elementID)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_owner(owner), m_elementID(std::move(elementID))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CProgressWnd::SetDisplayText(const std::string &text)
{
    {
        std::lock_guard lock(m_textMutex);
        m_displayText = text;
    }
    // Painted on the window's own thread, whichever thread set the text.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

std::string CProgressWnd::GetDisplayText() const
{
    std::lock_guard lock(m_textMutex);
    return m_displayText;
}

int CProgressWnd::Reposition()
{
    CHtmlDocument *document = m_owner->GetDocument();
    CHtmlElement element;
    HtmlRect rect;
    if (document == nullptr || document->GetElementByID(m_elementID, element) != 0 || element.GetScreenRect(rect) != 0)
        return -1;
    // The element's right and bottom lie just outside it, while QRect's corner points are inside:
    // left 10 and right 110 give columns 10 to 109, a width of 100.
    m_windowRect = QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    if (m_created)
    {
        setGeometry(m_windowRect);
        show();
        update();
    }
    return 0;
}

void CProgressWnd::Create()
{
    // Set even when the rectangle is still empty, so that a later successful Reposition shows the
    // window.
    m_created = true;
    if (m_windowRect.isEmpty())
        return;
    setGeometry(m_windowRect);
    show();
}

void CProgressWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, htmltext::ToQString(GetDisplayText()));
}

CProgressThread::CProgressThread()
    : m_document(nullptr, &ReleaseDocument), m_status(std::make_unique<CProgressWnd>(this, "StatusText")),
      m_percent(std::make_unique<CProgressWnd>(this, "EmpName"))
{
}

CProgressThread::~CProgressThread()
{
    // The filter is removed first; then the windows go while the document they reach through this
    // object is still held.
    if (m_host)
        m_host->removeEventFilter(this);
    m_percent.reset();
    m_status.reset();
}

void CProgressThread::SetDocument(CHtmlDocument *document)
{
    // The new reference is counted before reset releases the old one. Setting the same document
    // again with a count of 1 goes to 2 and back to 1 instead of dropping to 0.
    if (document != nullptr)
        document->AddRef();
    m_document.reset(document);
    if (document == nullptr)
        return;
    CHtmlElement root;
    std::string handle;
    if (document->GetDocumentElement(root) != 0 || root.GetAttributeValue("hWnd", handle) != 0)
        return;
    // The number names a window only through the table of live windows.
    if (CHtmlWnd *host = CHtmlWnd::FromHandleText(handle))
    {
        // One host is watched at a time. The QPointer reads as null once the old host is
        // destroyed, so no dead window is touched.
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        host->installEventFilter(this);
    }
}

void CProgressThread::SetElementIDs(const std::string &statusID, const std::string &percentID)
{
    m_status->SetElementID(statusID);
    m_percent->SetElementID(percentID);
}

void CProgressThread::SetStatusText(const std::string &text)
{
    m_status->SetDisplayText(text);
}

void CProgressThread::SetPercent(int percent)
{
    m_percent->SetDisplayText(std::to_string(percent) + "%");
}

void CProgressThread::Show(int flag)
{
    if (flag == 0)
    {
        m_percent->hide();
        m_status->hide();
        return;
    }
    if (!m_document || m_autoPosition != 1)
        return;
    for (CProgressWnd *window : {m_percent.get(), m_status.get()})
    {
        if (!window->IsCreated())
        {
            // Reposition comes first because Create uses the rectangle it stores.
            window->Reposition();
            window->Create();
        }
        else
            window->Reposition();
    }
}

bool CProgressThread::eventFilter(QObject *watched, QEvent *event)
{
    // Hidden windows are skipped, since Reposition would show them again. The event itself is
    // passed on to the base filter.
    if (watched == m_host && m_autoPosition == 1 && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        for (CProgressWnd *window : {m_percent.get(), m_status.get()})
            if (window->isVisible())
                window->Reposition();
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<CProgressThread> StartProgressThread()
{
    return std::make_unique<CProgressThread>();
}
