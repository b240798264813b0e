#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// Accepts HTTPS connections on 127.0.0.1 and passes the decrypted bytes both ways to the plain HTTP
// server on a loopback port behind it. (The CivetWeb build we link loads OpenSSL by name at run time
// and fails with OpenSSL 3, so TLS is ended here, with Qt's own TLS.)
class TlsFront : public QTcpServer
{
    Q_OBJECT
public:
    TlsFront(quint16 backendPort, QObject *parent = nullptr);

    // pemFile holds the certificate (and the chain after it) and the private key.
    bool LoadCertificate(const QString &pemFile, QString *error);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    quint16 m_backendPort;
    QList<QSslCertificate> m_chain;
    QSslKey m_key;
};
