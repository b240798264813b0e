/*
 * Checks two mappings: a Qt network error with its list of TLS errors to one failure kind, and a
 * failure kind to the text shown for it. The first test runs a table of inputs through classify
 * and prints the numeric error code of a row that disagrees. The second collects the messages and
 * demands that they differ from one another, save for two kinds that share the time-out text.
 * Nothing here opens a connection, so no event loop or fixture is needed.
 */
#include "reader/net/NetworkFailure.h"

#include <gtest/gtest.h>

namespace
{

TEST(NetworkFailure, EachFailureIsToldAsWhatItIs)
{
    using E = QSslError;
    // The TLS list is filled only beside the handshake error: left empty there it gives the
    // general SecureConnectionFailed, while a listed fault gives a more exact kind.
    const struct
    {
        QNetworkReply::NetworkError error;
        QList<QSslError> sslErrors;
        NetworkFailure failure;
    } cases[] = {
        {QNetworkReply::NoError, {}, NetworkFailure::None},
        {QNetworkReply::TimeoutError, {}, NetworkFailure::TimedOut},
        {QNetworkReply::ConnectionRefusedError, {}, NetworkFailure::Refused},
        {QNetworkReply::HostNotFoundError, {}, NetworkFailure::HostNotFound},
        {QNetworkReply::TemporaryNetworkFailureError, {}, NetworkFailure::NoNetwork},
        {QNetworkReply::NetworkSessionFailedError, {}, NetworkFailure::NoNetwork},
        {QNetworkReply::SslHandshakeFailedError, {}, NetworkFailure::SecureConnectionFailed},
        {QNetworkReply::SslHandshakeFailedError, {E(E::SelfSignedCertificate)}, NetworkFailure::CertificateUntrusted},
        {QNetworkReply::SslHandshakeFailedError, {E(E::UnableToGetLocalIssuerCertificate)},
         NetworkFailure::CertificateUntrusted},
        // What the user can act on comes first.
        {QNetworkReply::SslHandshakeFailedError,
         {E(E::UnableToGetLocalIssuerCertificate), E(E::CertificateExpired)}, NetworkFailure::CertificateExpired},
        {QNetworkReply::SslHandshakeFailedError, {E(E::CertificateUntrusted), E(E::HostNameMismatch)},
         NetworkFailure::CertificateNameMismatch},
        {QNetworkReply::SslHandshakeFailedError, {E(E::CertificateNotYetValid)}, NetworkFailure::CertificateNotYetValid},
        {QNetworkReply::ContentNotFoundError, {}, NetworkFailure::Other},
        {QNetworkReply::InternalServerError, {}, NetworkFailure::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetworkFailures::classify(c.error, c.sslErrors), c.failure) << int(c.error);
}

TEST(NetworkFailure, EveryFailureHasItsOwnMessageAndTheRestKeepTheTimeOutOne)
{
    const QString timeOut = QStringLiteral("连接超时，请检查您的网络或者本机防火墙设置");
    EXPECT_EQ(NetworkFailures::message(NetworkFailure::TimedOut), timeOut);
    EXPECT_EQ(NetworkFailures::message(NetworkFailure::Other), timeOut);
    QStringList own;
    for (NetworkFailure failure :
         {NetworkFailure::NoNetwork, NetworkFailure::HostNotFound, NetworkFailure::Refused,
          NetworkFailure::CertificateUntrusted, NetworkFailure::CertificateNameMismatch,
          NetworkFailure::CertificateExpired, NetworkFailure::CertificateNotYetValid,
          NetworkFailure::SecureConnectionFailed})
    {
        const QString text = NetworkFailures::message(failure);
        EXPECT_NE(text, timeOut) << int(failure);
        // own holds the texts of the kinds already visited, so two kinds with one text fail at the
        // later of them.
        EXPECT_FALSE(own.contains(text)) << text.toStdString();
        own.append(text);
    }
}

} // namespace
