// The host window's services to its page's objects: element events, pages compiled into the program and
// the page's status line.
#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include "BaseLib/HtmlDOM/HtmlElement.h"
#include "BaseLib/HtmlDOM/HtmlEventSink.h"
#include "BaseLib/HtmlDOM/HtmlText.h"

#include <QFile>
#include <QMainWindow>
#include <QStatusBar>
#include <QWebView>

#include <memory>

int CHtmlWnd::LoadFromResource(int id)
{
    return LoadResourcePage(QString::number(id));
}

int CHtmlWnd::LoadFromResource(const std::string &name)
{
    return LoadResourcePage(htmltext::ToQString(name));
}

int CHtmlWnd::LoadResourcePage(const QString &name)
{
    if (m_view == nullptr || name.isEmpty() || !QFile::exists(QStringLiteral(":/") + name))
        return -1;
    m_view->load(QUrl(QStringLiteral("qrc:///") + name));
    return 0;
}

void CHtmlWnd::OnStatusTextChange(const QString &text)
{
    // Stored before a status bar is looked for, so GetStatusText has the text in a window without
    // one too.
    m_statusText = text;
    // The cast leaves out top-level windows that are no QMainWindow; statusBar() makes the bar if
    // the main window has none yet.
    if (auto *frame = qobject_cast<QMainWindow *>(window()); frame != nullptr && frame != static_cast<QWidget *>(this))
        frame->statusBar()->showMessage(text);
}

int CHtmlWnd::AttachEventHandler(CHtmlElement &element, const std::string &eventName, CHtmlBase *target,
                                 CHtmlBase::HtmlEventHandler handler, CBase *extra, std::int32_t *binding)
{
    if (element.GetHTMLElement() == nullptr || target == nullptr || handler == nullptr)
        return -1;
    // Each attachment gets a sink of its own, so one element and event can carry several handlers
    // with different targets. The extra object may be null; it is passed on unchecked.
    auto sink = std::make_shared<CHtmlEventSink>();
    sink->SetHandler(target, handler, extra);
    return element.AttachEvent(eventName, sink, binding);
}

int CHtmlWnd::AttachEventHandlerByID(const std::string &id, const std::string &eventName, CHtmlBase *target,
                                     CHtmlBase::HtmlEventHandler handler, CBase *extra, std::int32_t *binding)
{
    CHtmlElement element;
    if (GetElementByID(id, element) != 0)
        return -1;
    return AttachEventHandler(element, eventName, target, handler, extra, binding);
}

int CHtmlWnd::AttachEventCallback(CHtmlElement &element, const std::string &eventName,
                                  CHtmlBase::HtmlEventCallback callback, void *data, std::int32_t *binding)
{
    if (element.GetHTMLElement() == nullptr || callback == nullptr)
        return -1;
    // The binding is made under the window's handle number, not its address. A result of 0 means
    // refused, and it is still written to *binding, so the caller finds 0 there after that
    // failure; the earlier return leaves *binding untouched.
    const std::int32_t made = element.BindEventCallback(GetHandle(), eventName, callback, data);
    if (binding != nullptr)
        *binding = made;
    return made != 0 ? 0 : -1;
}

int CHtmlWnd::AttachEventCallbackByID(const std::string &id, const std::string &eventName,
                                      CHtmlBase::HtmlEventCallback callback, void *data, std::int32_t *binding)
{
    CHtmlElement element;
    if (GetElementByID(id, element) != 0)
        return -1;
    return AttachEventCallback(element, eventName, callback, data, binding);
}
