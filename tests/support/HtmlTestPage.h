#pragma once

// Pages for the browser side's tests: fixture pages served from memory under the system address
// http://sys.test/ (no sockets), loaded into a headless QWebPage whose alert and confirm answer from the
// test, with the page bridge installed.

#include "BaseLib/HtmlDOM/PageBridge.h"

#include <QEventLoop>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <algorithm>
#include <memory>

namespace testsupport
{
inline const QUrl kSystemAddress(QStringLiteral("http://sys.test/"));

class FixtureReply : public QNetworkReply
{
public:
    FixtureReply(QObject *parent, const QNetworkRequest &request, const QByteArray &content, bool found)
        : QNetworkReply(parent), m_content(content)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setHeader(QNetworkRequest::ContentTypeHeader, request.url().path().endsWith(QStringLiteral(".png"))
                                                           ? QStringLiteral("image/png")
                                                           : QStringLiteral("text/html; charset=utf-8"));
        setHeader(QNetworkRequest::ContentLengthHeader, m_content.size());
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, found ? 200 : 404);
        if (!found)
            setError(ContentNotFoundError, QStringLiteral("not found"));
        QTimer::singleShot(0, this, [this, found] {
            emit metaDataChanged();
            if (!found)
                emit errorOccurred(ContentNotFoundError);
            emit readyRead();
            emit finished();
        });
    }
    qint64 bytesAvailable() const override { return m_content.size() - m_offset + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }
    void abort() override {}

protected:
    qint64 readData(char *data, qint64 size) override
    {
        const qint64 count = std::min<qint64>(size, m_content.size() - m_offset);
        if (count <= 0)
            return m_offset >= m_content.size() ? -1 : 0;
        std::copy_n(m_content.constData() + m_offset, count, data);
        m_offset += count;
        return count;
    }

private:
    QByteArray m_content;
    qint64 m_offset = 0;
};

// Serves the pages it holds by path, for any host (so a page of another address can be served too).
class FixtureNetwork : public QNetworkAccessManager
{
public:
    void Add(const QString &path, const QByteArray &html) { m_pages[path] = html; }

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        const QString path = request.url().path();
        return new FixtureReply(this, request, m_pages.value(path), m_pages.contains(path));
    }

private:
    QMap<QString, QByteArray> m_pages;
};

class TestWebPage : public QWebPage
{
public:
    QStringList alerts;
    bool confirmAnswer = true;

protected:
    void javaScriptAlert(QWebFrame *, const QString &message) override { alerts << message; }
    bool javaScriptConfirm(QWebFrame *, const QString &message) override
    {
        alerts << message;
        return confirmAnswer;
    }
    void javaScriptConsoleMessage(const QString &, int, const QString &) override {}
};

class HtmlTestPage
{
public:
    // The bridge serves pages of the system address only.
    explicit HtmlTestPage(const QUrl &systemAddress = kSystemAddress)
    {
        m_page.setNetworkAccessManager(&m_network);
        m_page.setViewportSize(QSize(800, 600));
        CPageBridge::Install(&m_page, systemAddress);
    }
    void Add(const QString &path, const QString &html) { m_network.Add(path, html.toUtf8()); }
    // Bytes as they are (".png" files go out as pictures).
    void AddBytes(const QString &path, const QByteArray &bytes) { m_network.Add(path, bytes); }
    // Loads the page and waits until it and its frames have finished.
    bool Load(const QString &address)
    {
        QSignalSpy finished(&m_page, &QWebPage::loadFinished);
        m_page.mainFrame()->load(QUrl(address));
        if (!finished.wait(10000))
            return false;
        return finished.takeFirst().value(0).toBool();
    }
    bool LoadHtml(const QString &html, const QString &path = QStringLiteral("/page.htm"))
    {
        Add(path, html);
        return Load(QStringLiteral("http://sys.test") + path);
    }
    QWebPage *Page() { return &m_page; }
    QWebFrame *Frame() { return m_page.mainFrame(); }
    QVariant Run(const QString &script) { return m_page.mainFrame()->evaluateJavaScript(script); }
    TestWebPage &Web() { return m_page; }

private:
    FixtureNetwork m_network;
    TestWebPage m_page;
};
} // namespace testsupport
