#include "reader/net/SecureRequest.h"

#include "reader/common/ReaderSettings.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace SecureRequest
{

QNetworkRequest make(const QUrl &url)
{
    QNetworkRequest request(url);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    const QString caFile = ReaderSettings::current().caFile();
    if (!caFile.isEmpty())
        configuration.setCaCertificates(configuration.caCertificates() + QSslCertificate::fromPath(caFile));
    request.setSslConfiguration(configuration);
    // A redirect is followed only within the address asked; one to another host, port or scheme ends
    // the request with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMostRedirects);
    // Asked for explicitly, Qt unpacks nothing by itself: a compressed body can no longer grow in memory
    // before any limit sees it. A server that compresses anyway is handled by whoever reads the body.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

void limitRedirects(QNetworkReply *reply, const std::function<void()> &tooMany)
{
    // Qt follows a redirect from the event loop, after this signal: ended here, the next hop is never asked.
    auto followed = std::make_shared<int>(0);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, followed, tooMany] {
        if (++*followed <= kMostRedirects)
            return;
        if (tooMany)
            tooMany();
        reply->abort();
    });
}

bool isAllowed(const QUrl &url)
{
    if (url.scheme() == "https")
        return !url.host().isEmpty();
    if (url.scheme() != "http")
        return false;
    const QString host = url.host();
    return host == "localhost" || QHostAddress(host).isLoopback();
}

} // namespace SecureRequest
