/*
 * Sends one request and waits for its end in a local event loop, then copies the results out of
 * the reply. A Qt application object must exist for the loop to run.
 */
#include "HttpExchange.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

HttpExchange HttpExchange::Run(const QByteArray &method, const QString &url, const QByteArray &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers, const QString &authorityFile)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!authorityFile.isEmpty())
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Replaces the default authorities for this request, so only certificates from the given
        // file are accepted as roots.
        configuration.setCaCertificates(QSslCertificate::fromPath(authorityFile));
        request.setSslConfiguration(configuration);
    }
    if (method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded;charset=UTF-8");
    // Set after the content type, so a caller's header of the same name wins.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 20 seconds; the unfinished reply is then reported as TimeoutError below.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpExchange exchange;
    exchange.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    exchange.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    exchange.body = reply->readAll();
    exchange.contentRange = reply->rawHeader("Content-Range");
    exchange.setCookie = reply->rawHeader("Set-Cookie");
    // Done after all reads, since aborting closes the reply.
    reply->abort();
    delete reply;
    return exchange;
}
