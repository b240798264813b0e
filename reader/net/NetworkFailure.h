#pragma once

// What ended a request that got no answer, in the terms the user is told: a certificate the reader
// does not trust is not a slow network, and a refused connection is not a missing one.

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

enum class NetworkFailure
{
    None,
    TimedOut,
    NoNetwork,
    HostNotFound,
    Refused,
    CertificateUntrusted,
    CertificateNameMismatch,
    CertificateExpired,
    CertificateNotYetValid,
    SecureConnectionFailed,
    // Anything else (a server error, a broken answer): told as before, a connection that did not work out.
    Other,
};

namespace NetworkFailures
{

// The failure a reply ended with, from its error and the TLS errors reported during its handshake.
NetworkFailure classify(QNetworkReply::NetworkError error, const QList<QSslError> &sslErrors);
// The message the user is shown for it.
QString message(NetworkFailure failure);
// The service could not be reached (no network, no such host, a refused or broken connection, no answer
// in time): nothing the service said, and the request may be tried again once it is back.
bool isUnreachable(QNetworkReply::NetworkError error);

} // namespace NetworkFailures
