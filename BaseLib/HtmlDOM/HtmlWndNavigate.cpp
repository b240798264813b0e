// Where and how the host window navigates: the target frame by name in this page or any other host
// window's, a new window that takes the name otherwise, the cache flags, and the entry that replaces the
// current one in the page's history.

#include "BaseLib/HtmlDOM/HtmlText.h"
#include "BaseLib/HtmlDOM/HtmlWnd.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebPage>
#include <QWebView>

#include <cstring>
#include <memory>

namespace
{
QWebFrame *FindFrameNamed(QWebFrame *frame, const QString &name)
{
    if (frame->frameName() == name)
        return frame;
    for (QWebFrame *child : frame->childFrames())
        if (QWebFrame *found = FindFrameNamed(child, name))
            return found;
    return nullptr;
}

// A window's name is its page's top frame name, which the engine keeps across the window's pages and
// which links of other pages find too; it goes with the window. A closed window waiting to be deleted
// answers to it no more.
CHtmlWnd *FindOtherWindowWithFrame(const CHtmlWnd *besides, const QString &name)
{
    for (QWidget *widget : QApplication::allWidgets())
    {
        auto *window = qobject_cast<CHtmlWnd *>(widget);
        if (window == nullptr || window == besides || window->GetPage() == nullptr ||
            (window->IsClosed() && !window->isVisible()))
            continue;
        if (FindFrameNamed(window->GetPage()->mainFrame(), name) != nullptr)
            return window;
    }
    return nullptr;
}

void NameWindow(CHtmlWnd &window, const QString &name)
{
    const QByteArray literal = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    window.GetPage()->mainFrame()->evaluateJavaScript(
        QStringLiteral("window.name = %1[0];").arg(QString::fromUtf8(literal)));
}

// Once the frame's new page is in, the entry it was navigated from leaves the history, so that going back
// passes over it. A load that added no entry (it failed, or was overtaken) removes nothing.
void ReplaceEntryWhenLoaded(QWebPage *page, QWebFrame *frame, int replaced)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(frame, &QWebFrame::loadFinished, page, [page, replaced, once](bool) {
        QObject::disconnect(*once);
        QWebHistory *history = page->history();
        if (history->currentItemIndex() != replaced + 1)
            return;
        QVariantMap state = history->toMap();
        QVariantList items = state.value(QStringLiteral("history")).toList();
        if (replaced >= items.size())
            return;
        items.removeAt(replaced);
        state.insert(QStringLiteral("history"), items);
        state.insert(QStringLiteral("currentItemIndex"), replaced);
        history->loadFromMap(state);
    });
}
} // namespace

void CHtmlWnd::Navigate2(const std::string &url, int flags, const std::string &targetFrame,
                         const std::string &headers, const char *postData, int postLength)
{
    if (m_view == nullptr)
        return;
    const QUrl address(htmltext::ToQString(url));
    QWebFrame *frame = m_view->page()->mainFrame();
    const QString target = htmltext::ToQString(targetFrame);
    const bool self = target.isEmpty() || target == QLatin1String("_self") || target == QLatin1String("_top") ||
                      target == QLatin1String("_parent");
    const bool blank = target == QLatin1String("_blank");
    QWebFrame *named = self || blank ? nullptr : FindFrameNamed(frame, target);
    if ((flags & kNavOpenInNewWindow) == 0 && !self && !blank && named == nullptr)
        if (CHtmlWnd *holder = FindOtherWindowWithFrame(this, target))
        {
            holder->Navigate2(url, flags, targetFrame, headers, postData, postLength);
            return;
        }
    if ((flags & kNavOpenInNewWindow) != 0 || blank || (!self && named == nullptr))
    {
        // A new window of this one's kind, as for a link to a window the page does not have.
        if (CHtmlWnd *opened = OnNewWindow2())
        {
            if (!self && !blank)
                NameWindow(*opened, target);
            opened->Navigate2(url, flags & ~kNavOpenInNewWindow, std::string(), headers, postData, postLength);
        }
        return;
    }
    if (named != nullptr)
        frame = named;
    if (frame == m_view->page()->mainFrame())
    {
        InstallBridge(address);
        m_navigationState = 'b';
    }
    QNetworkRequest request(address);
    if ((flags & kNavNoReadFromCache) != 0)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if ((flags & kNavNoWriteToCache) != 0)
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!headers.empty())
    {
        for (const QString &line : htmltext::ToQString(headers).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon > 0)
                request.setRawHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1());
        }
    }
    QWebHistory *history = m_view->page()->history();
    const int replaced = (flags & kNavNoHistory) != 0 && history->count() > 0 ? history->currentItemIndex() : -1;
    if (postData != nullptr)
    {
        const int length = postLength > 0 ? postLength : static_cast<int>(std::strlen(postData));
        frame->load(request, QNetworkAccessManager::PostOperation, QByteArray(postData, length));
    }
    else
        frame->load(request);
    if (replaced >= 0)
        ReplaceEntryWhenLoaded(m_view->page(), frame, replaced);
}
