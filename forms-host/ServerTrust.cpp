/*
 * Loads the PEM file's certificates and makes them the authorities for both Qt's connections and
 * the framework's own transfers.
 */
#include "forms-host/ServerTrust.h"

#include "BaseLib/HttpClient/PeerVerification.h"

#include <QSslCertificate>
#include <QSslConfiguration>

bool TrustAuthorityFile(const QString &pemFile, QString &error)
{
    const QList<QSslCertificate> authorities =
        QSslCertificate::fromPath(pemFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (authorities.isEmpty())
    {
        error = "no certificate in " + pemFile;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the system's authorities instead of adding to them. Connections already open
    // keep their old configuration, so call this before the first transfer.
    configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(configuration);
    SetTrustedAuthorityFile(pemFile.toStdString());
    return true;
}
