/*
 * Runs a web login in a frame the caller supplies and decides which addresses count as the
 * service's. Opening fills and shows the frame, starts the load and returns the page, whose
 * navigations the caller can then put through acceptsLoginNavigation.
 */
#include "reader/shell/LoginWebWindow.h"

#include "reader/common/ReaderSettings.h"
#include "reader/data/FileLog.h"
#include "reader/view/MyWebPage.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebSettings>
#include <QWebView>
#include <QWidget>

namespace
{

QString hostOf(const QString &address)
{
    // An address without a scheme, such as "example.org/login", parses as a path and gives an
    // empty host.
    return QUrl(address).host().toLower();
}

} // namespace

MyWebPage *openLoginWebWindow(QWidget *frame, const QString &url, bool large)
{
    frame->setWindowTitle(QStringLiteral("Lumora"));
    frame->setWindowFlags(frame->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Closing destroys the view and its page with the frame, so the returned pointer must not be
    // used after that.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // Modality has to be set before show(); on a visible window it would wait for the next hide
    // and show.
    frame->setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWebView(frame);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new MyWebPage(view);
    page->setScrollBarsVisible(large);
    page->settings()->setDefaultTextEncoding("utf-8");
    // Login pages need their scripts; nothing else of the browser is let in.
    page->settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    page->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    page->settings()->setAttribute(QWebSettings::JavaEnabled, false);
    // The page must be in place before load(), which would otherwise go to the view's default
    // page.
    view->setPage(page);
    layout->addWidget(view);
    frame->show();
    view->load(QUrl(url));
    return page;
}

bool isServiceLoginAddress(const QUrl &url)
{
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return false;
    const ReaderSettings &settings = ReaderSettings::current();
    const QString host = url.host().toLower();
    // Hosts must be equal as a whole: "a.example.org" does not match "example.org". The empty test
    // keeps an address without a host from matching a setting that has none.
    return !host.isEmpty() && (host == hostOf(settings.webSiteUrl()) || host == hostOf(settings.authServerUrl()));
}

bool acceptsLoginNavigation(const QUrl &url)
{
    if (isServiceLoginAddress(url))
        return true;
    // A page of another host cannot log anybody in; the address is not logged, it may carry a secret.
    FileLog::write("10000", QString("web login: navigation of host %1 ignored").arg(url.host()).toUtf8());
    return false;
}
