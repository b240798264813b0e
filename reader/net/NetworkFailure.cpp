/*
 * Sorts Qt's network and TLS errors into the causes the user is told about, and supplies the text
 * for each. classify() picks the cause, leaving handshake failures to certificateFailure(), and
 * message() words it. isUnreachable() judges the Qt error on its own terms: RemoteHostClosedError
 * counts as unreachable, yet classify() calls it Other.
 */
#include "reader/net/NetworkFailure.h"

namespace
{

// The first TLS error that says what is wrong with the certificate; several come together (an expired
// certificate of an unknown authority, say), and the one the user can act on comes first.
NetworkFailure certificateFailure(const QList<QSslError> &sslErrors)
{
    const struct
    {
        QSslError::SslError error;
        NetworkFailure failure;
    } order[] = {
        {QSslError::CertificateExpired, NetworkFailure::CertificateExpired},
        {QSslError::CertificateNotYetValid, NetworkFailure::CertificateNotYetValid},
        {QSslError::HostNameMismatch, NetworkFailure::CertificateNameMismatch},
    };
    // The table is the outer loop, so its order decides and not that of the reported errors: a
    // name mismatch followed by an expiry gives CertificateExpired.
    for (const auto &entry : order)
    {
        for (const QSslError &error : sslErrors)
        {
            if (error.error() == entry.error)
                return entry.failure;
        }
    }
    // Errors outside the table, such as a self-signed certificate, all count as untrusted. With no
    // errors listed the cause stays open, and PlatformClient::finish() takes that value as its cue
    // to examine the certificate itself.
    return sslErrors.isEmpty() ? NetworkFailure::SecureConnectionFailed : NetworkFailure::CertificateUntrusted;
}

} // namespace

namespace NetworkFailures
{

NetworkFailure classify(QNetworkReply::NetworkError error, const QList<QSslError> &sslErrors)
{
    switch (error)
    {
    case QNetworkReply::NoError:
        return NetworkFailure::None;
    case QNetworkReply::TimeoutError:
        return NetworkFailure::TimedOut;
    case QNetworkReply::ConnectionRefusedError:
        return NetworkFailure::Refused;
    case QNetworkReply::HostNotFoundError:
        return NetworkFailure::HostNotFound;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return NetworkFailure::NoNetwork;
    case QNetworkReply::SslHandshakeFailedError:
        return certificateFailure(sslErrors);
    // An aborted reply ends with OperationCanceledError and lands here, so a caller that aborts at
    // its own deadline has to record the time-out itself, as PlatformClient does.
    default:
        return NetworkFailure::Other;
    }
}

QString message(NetworkFailure failure)
{
    // There is no default, so a compiler that warns about unhandled enumerators points out a newly
    // added cause that has no text.
    switch (failure)
    {
    case NetworkFailure::NoNetwork:
        return QStringLiteral("网络无连接，请检查您的网络设置");
    case NetworkFailure::HostNotFound:
        return QStringLiteral("找不到服务器，请检查您的网络或者服务器地址设置");
    case NetworkFailure::Refused:
        return QStringLiteral("服务器拒绝连接，请稍后再试或者联系管理员");
    case NetworkFailure::CertificateUntrusted:
        return QStringLiteral("服务器的证书不受信任，无法建立安全连接，请联系管理员");
    case NetworkFailure::CertificateNameMismatch:
        return QStringLiteral("服务器的证书与服务器地址不符，无法建立安全连接，请检查服务器地址设置");
    case NetworkFailure::CertificateExpired:
        return QStringLiteral("服务器的证书已过期，无法建立安全连接，请检查本机日期或者联系管理员");
    case NetworkFailure::CertificateNotYetValid:
        return QStringLiteral("服务器的证书尚未生效，无法建立安全连接，请检查本机日期和时间");
    case NetworkFailure::SecureConnectionFailed:
        return QStringLiteral("无法与服务器建立安全连接，请联系管理员");
    // These share the general text after the switch, so None gives a message too; callers ask only
    // when something failed.
    case NetworkFailure::None:
    case NetworkFailure::TimedOut:
    case NetworkFailure::Other:
        break;
    }
    return QStringLiteral("连接超时，请检查您的网络或者本机防火墙设置");
}

bool isUnreachable(QNetworkReply::NetworkError error)
{
    switch (error)
    {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    // TLS failures and HTTP error statuses end here: a server was there and responded. So does a
    // cancelled request, which is why PlatformClient adds its own time-outs to this result.
    default:
        return false;
    }
}

} // namespace NetworkFailures
