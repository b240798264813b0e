#include "reader/net/SecureRequest.h"

#include "reader/common/ReaderSettings.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>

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
    return request;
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
