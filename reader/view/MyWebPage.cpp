/*
 * Works in two modes, chosen by whether m_home is set. With a home address,
 * acceptNavigationRequest filters where a frame may go, while LocalOnlyAccess filters what the
 * page may load, such as its pictures and scripts. Without one, navigation follows QWebPage's own
 * rules, and addresses with certain query items are reported first.
 */
#include "reader/view/MyWebPage.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebSettings>

namespace
{

// Serves nothing but data addresses and files of one folder; any other request fails at once.
class LocalOnlyAccess : public QNetworkAccessManager
{
public:
    LocalOnlyAccess(const QString &folder, QObject *parent) : QNetworkAccessManager(parent), m_folder(folder) {}

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        const QUrl url = request.url();
        const bool allowed = url.scheme() == QLatin1String("data") ||
                             (url.isLocalFile() && url.toLocalFile().startsWith(m_folder));
        if (allowed)
            return QNetworkAccessManager::createRequest(operation, request, data);
        // The caller must get a reply object, so a refused request is replaced by one for a blank
        // address that carries neither the original headers nor the data.
        return QNetworkAccessManager::createRequest(operation, QNetworkRequest(QUrl(QStringLiteral("about:blank"))),
                                                    nullptr);
    }

private:
    QString m_folder;
};

} // namespace

MyWebPage::MyWebPage(QObject *parent) : QWebPage(parent)
{
}

void MyWebPage::setScrollBarsVisible(bool visible)
{
    m_scrollBarsVisible = visible;
    const Qt::ScrollBarPolicy policy = visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    mainFrame()->setScrollBarPolicy(Qt::Vertical, policy);
    mainFrame()->setScrollBarPolicy(Qt::Horizontal, policy);
}

void MyWebPage::setHomeUrl(const QUrl &home)
{
    m_home = home;
    // These settings belong to this page alone, so other pages keep theirs.
    QWebSettings *web = settings();
    web->setAttribute(QWebSettings::JavascriptEnabled, true);
    web->setAttribute(QWebSettings::PluginsEnabled, false);
    web->setAttribute(QWebSettings::JavaEnabled, false);
    web->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    web->setAttribute(QWebSettings::JavascriptCanCloseWindows, false);
    web->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    web->setAttribute(QWebSettings::LocalStorageEnabled, false);
    web->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    web->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    web->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    web->setAttribute(QWebSettings::DnsPrefetchEnabled, false);
    // Removing the file name keeps the last slash: a home file /book/page.html gives "/book/",
    // which "/book2/a.png" doesn't start with.
    const QString folder = home.adjusted(QUrl::RemoveFilename).toLocalFile();
    setNetworkAccessManager(new LocalOnlyAccess(folder, this));
    setLinkDelegationPolicy(QWebPage::DontDelegateLinks);
}

bool MyWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (!m_home.isEmpty())
    {
        const QUrl url = request.url();
        // Both tests must hold, so a clicked link, a submitted form or a step through the history
        // is refused even when it leads to the home address.
        return (type == NavigationTypeOther || type == NavigationTypeReload) &&
               (url == m_home || url.scheme() == QLatin1String("data") ||
                                               url.toString() == QLatin1String("about:blank"));
    }
    QUrl url = request.url();
    const QUrlQuery query(url);
    // "?token=a" and "?type=1" are reported; "?type=1&redirect_uri=b" is not. The signal passes a
    // local copy, so a receiver's change to it doesn't alter the navigation, which goes on with
    // the original request.
    if (!query.queryItemValue(QStringLiteral("token")).isEmpty() ||
        (query.queryItemValue(QStringLiteral("redirect_uri")).isEmpty() &&
         !query.queryItemValue(QStringLiteral("type")).isEmpty()))
        emit signal_requestUrl(url);
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void MyWebPage::javaScriptAlert(QWebFrame *, const QString &message)
{
    m_lastDialogText = message;
    qInfo() << "page alert:" << message;
}

// Returning false answers the script as if Cancel had been pressed. Not calling the base class is
// what keeps its modal dialog away.
bool MyWebPage::javaScriptConfirm(QWebFrame *, const QString &message)
{
    m_lastDialogText = message;
    return false;
}

bool MyWebPage::javaScriptPrompt(QWebFrame *, const QString &message, const QString &, QString *)
{
    m_lastDialogText = message;
    return false;
}

void MyWebPage::javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceId)
{
    qDebug() << "page script:" << sourceId << lineNumber << message;
}
