#pragma once

// The reader's web page. Script dialogs never block: alert is logged, confirm and prompt are declined.
// Given a home address (setHomeUrl), the page stays on it: it loads only that address and pages set
// from memory with it as base; every other navigation, a book's links among them, is refused.
// The login dialog's web logins use it without a home address and follow the addresses it reports.

#include <QUrl>
#include <QWebPage>

class MyWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit MyWebPage(QObject *parent = nullptr);

    void setScrollBarsVisible(bool visible);
    bool scrollBarsVisible() const { return m_scrollBarsVisible; }

    // Locks the page to a local address: scripts on, plugins and remote loads off.
    void setHomeUrl(const QUrl &home);
    QUrl homeUrl() const { return m_home; }

    // What the page's scripts last asked through alert, confirm or prompt.
    QString lastDialogText() const { return m_lastDialogText; }

signals:
    void signal_requestUrl(QUrl &url);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    void javaScriptAlert(QWebFrame *frame, const QString &message) override;
    bool javaScriptConfirm(QWebFrame *frame, const QString &message) override;
    bool javaScriptPrompt(QWebFrame *frame, const QString &message, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(const QString &message, int lineNumber, const QString &sourceId) override;

private:
    bool m_scrollBarsVisible = false;
    QUrl m_home;
    QString m_lastDialogText;
};
